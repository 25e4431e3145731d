{ busy_beaver_2: the 2-state busy beaver champion, 6 steps and 4 ones.

  Computes: started on an empty tape it runs 6 steps, the most that any
  halting machine with 2 states and 2 symbols makes, and leaves 4 ones,
  also the most.
  Tape alphabet: '*' (the blank, the machine's 0) and '1'.
  Final tape: 1111. The run ends in the final state.

  States A = 0 and B = 1; the halting rule writes and moves like any other
  and leads into the final state -1. }

(0, *0) -> (1, 10, R)     { A, blank: write 1, right, to B }
(0, 10) -> (1, 10, L)     { A, 1: left, to B }
(1, *0) -> (0, 10, L)     { B, blank: write 1, left, to A }
(1, 10) -> (-1, 10, R)    { B, 1: halt }
