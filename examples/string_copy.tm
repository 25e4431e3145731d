{ string_copy: write a copy of a word over a and b behind it.

  Computes: the tape w becomes w*w (abbab becomes abbab*abbab).
  Tape alphabet: 'a', 'b', the markers 'A' and 'B', and '*' (the blank).
  Final tape: the word, one blank cell, the copy. The run ends in the final
  state, with the head on the blank between the two.

  Each round marks the next letter of the word (a as A, b as B), carries it
  in the state past the blank to the end of the copy, writes it there, walks
  back to the marker and turns it into the letter again. }

{ 0: mark the next letter; the blank behind the word means done }
(0, a0) -> (1, A0, R)
(0, b0) -> (3, B0, R)
(0, *0) -> (-1, *0, N)

{ 1 and 2: carry an a over the rest of the word, then over the copy }
(1, a0) -> (1, a0, R)
(1, b0) -> (1, b0, R)
(1, *0) -> (2, *0, R)
(2, a0) -> (2, a0, R)
(2, b0) -> (2, b0, R)
(2, *0) -> (5, a0, L)     { append it to the copy }

{ 3 and 4: the same for a b }
(3, a0) -> (3, a0, R)
(3, b0) -> (3, b0, R)
(3, *0) -> (4, *0, R)
(4, a0) -> (4, a0, R)
(4, b0) -> (4, b0, R)
(4, *0) -> (5, b0, L)

{ 5: back over the copy to the blank }
(5, a0) -> (5, a0, L)
(5, b0) -> (5, b0, L)
(5, *0) -> (6, *0, L)

{ 6: back over the word to the marker, which becomes its letter again }
(6, a0) -> (6, a0, L)
(6, b0) -> (6, b0, L)
(6, A0) -> (0, a0, R)
(6, B0) -> (0, b0, R)
