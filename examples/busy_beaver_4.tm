{ busy_beaver_4: the 4-state busy beaver champion, 107 steps and 13 ones.

  Computes: started on an empty tape it runs 107 steps, the most that any
  halting machine with 4 states and 2 symbols makes, and leaves 13 ones,
  also the most.
  Tape alphabet: '*' (the blank, the machine's 0) and '1'.
  Final tape: 1*111111111111, thirteen ones with one blank among them. The
  run ends in the final state.

  States A = 0, B = 1, C = 2 and D = 3; the halting rule writes and moves
  like any other and leads into the final state -1. }

(0, *0) -> (1, 10, R)     { A, blank: write 1, right, to B }
(0, 10) -> (1, 10, L)     { A, 1: left, to B }
(1, *0) -> (0, 10, L)     { B, blank: write 1, left, to A }
(1, 10) -> (2, *0, L)     { B, 1: erase it, left, to C }
(2, *0) -> (-1, 10, R)    { C, blank: halt }
(2, 10) -> (3, 10, L)     { C, 1: left, to D }
(3, *0) -> (3, 10, R)     { D, blank: write 1, right, stay in D }
(3, 10) -> (0, *0, R)     { D, 1: erase it, right, to A }
