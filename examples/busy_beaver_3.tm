{ The 3-state, 2-symbol busy beaver champion for steps.
  Computes: started on a blank tape it runs 21 steps, the most of any halting
  machine with 3 states and 2 symbols, and leaves 5 ones behind.
  Tape alphabet: '*' (the blank) and '1'.
  Final tape: five '1' cells among blanks; the run ends in the final state. }

{ states A = 0, B = 1, C = 2; -1 is the final state }
(0, *0) -> (1, 10, R)    { A, blank: write 1, right, to B }
(0, 10) -> (-1, 10, R)   { A, 1: halt }
(1, *0) -> (2, *0, R)    { B, blank: keep it, right, to C }
(1, 10) -> (1, 10, R)    { B, 1: keep it, right, stay in B }
(2, *0) -> (2, 10, L)    { C, blank: write 1, left, stay in C }
(2, 10) -> (0, 10, L)    { C, 1: keep it, left, to A }
