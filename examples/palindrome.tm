{ palindrome: decide whether a word over a and b is a palindrome.

  Computes: the answer is the way the run ends. A palindrome (the empty word
  included) ends in the final state, "It has reached a final state !"; any
  other word ends in the empty set, "It has reached the empty set state !",
  at the first pair of letters that differ.
  Tape alphabet: 'a', 'b' and '*' (the blank).
  Final tape: for a palindrome only blanks, one more than the word has
  letters. Otherwise the letters that were not yet compared, between blanks,
  less the one just taken for the failed comparison (abbaba leaves ***a***).
  Letters other than a and b also end in the empty set.

  Each round erases the leftmost letter, remembers it in the state, runs to
  the right end and compares it with the rightmost letter, which it erases
  too, and walks back to the new leftmost letter. }

{ 0: take the leftmost letter; none left means a palindrome }
(0, a0) -> (1, *0, R)
(0, b0) -> (3, *0, R)
(0, *0) -> (-1, *0, N)

{ 1: an a was taken: run to the right end }
(1, a0) -> (1, a0, R)
(1, b0) -> (1, b0, R)
(1, *0) -> (2, *0, L)

{ 2: the rightmost letter must be an a; there is no rule for b }
(2, a0) -> (5, *0, L)
(2, *0) -> (-1, *0, N)    { that a was the middle letter }

{ 3 and 4: the same for a b }
(3, a0) -> (3, a0, R)
(3, b0) -> (3, b0, R)
(3, *0) -> (4, *0, L)
(4, b0) -> (5, *0, L)
(4, *0) -> (-1, *0, N)

{ 5: back to the blank left of the letters, then start the next round }
(5, a0) -> (5, a0, L)
(5, b0) -> (5, b0, L)
(5, *0) -> (0, *0, R)
