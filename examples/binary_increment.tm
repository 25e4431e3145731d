{ binary_increment: add one to a binary number.

  Computes: n + 1 for the number n written in binary on the tape, most
  significant digit first (the tape 1011, eleven, becomes 1100, twelve).
  Tape alphabet: '0', '1' and '*' (the blank).
  Final tape: the binary digits of n + 1, followed by the one blank cell that
  the first scan added at the right end; a carry out of the leftmost digit
  adds a new leftmost cell holding 1. The run ends in the final state.

  State 0 runs right to the blank behind the last digit, state 1 walks back
  and adds one: every 1 becomes 0 and carries, the first 0 (or the blank left
  of the number) becomes 1 and ends the run. }

{ 0: find the right end of the number }
(0, 00) -> (0, 00, R)
(0, 10) -> (0, 10, R)
(0, *0) -> (1, *0, L)     { past the last digit: turn back }

{ 1: add one, from the least significant digit on }
(1, 10) -> (1, 00, L)     { 1 + 1 = 0, carry 1 }
(1, 00) -> (-1, 10, N)    { 0 + 1 = 1, done }
(1, *0) -> (-1, 10, N)    { carry out of the leftmost digit: a new digit 1 }
