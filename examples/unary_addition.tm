{ unary_addition: add two numbers written in unary.

  Computes: m + n for the tape of m ones, a '+' and n ones (111+11 is 3 + 2).
  Tape alphabet: '1', '+' and '*' (the blank).
  Final tape: m + n ones, followed by two blank cells: the '+' becomes a 1,
  and the last 1 of the tape is erased again. The run ends in the final state.
  The tape must hold the '+'; either number may be zero (an empty side). }

{ 0: over the first number to the '+', which becomes a 1 }
(0, 10) -> (0, 10, R)
(0, +0) -> (1, 10, R)

{ 1: over the second number to the blank behind it }
(1, 10) -> (1, 10, R)
(1, *0) -> (2, *0, L)

{ 2: erase the last 1, which stands for the '+' }
(2, 10) -> (-1, *0, N)
