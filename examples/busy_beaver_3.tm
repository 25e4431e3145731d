{ busy_beaver_3: the 3-state busy beaver champion for steps, 21 steps and 5 ones.

  Computes: started on an empty tape it runs 21 steps, the most that any
  halting machine with 3 states and 2 symbols makes, and leaves 5 ones.
  (The champion for ones, a different machine, leaves 6 in fewer steps.)
  Tape alphabet: '*' (the blank, the machine's 0) and '1'.
  Final tape: 11111. The run ends in the final state.

  States A = 0, B = 1 and C = 2; the halting rule writes and moves like any
  other and leads into the final state -1. }

(0, *0) -> (1, 10, R)     { A, blank: write 1, right, to B }
(0, 10) -> (-1, 10, R)    { A, 1: halt }
(1, *0) -> (1, 10, L)     { B, blank: write 1, left, stay in B }
(1, 10) -> (2, *0, R)     { B, 1: erase it, right, to C }
(2, *0) -> (2, 10, L)     { C, blank: write 1, left, stay in C }
(2, 10) -> (0, 10, L)     { C, 1: left, to A }
