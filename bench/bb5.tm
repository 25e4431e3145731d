{ The 5-state, 2-symbol busy beaver champion: started on a blank tape it
  halts after 47,176,870 steps and leaves 4098 ones behind.
  Tape alphabet: '*' (the blank) and '1'. States A..E = 0..4. }
(0, *0) -> (1, 10, R)    { A }
(0, 10) -> (2, 10, L)
(1, *0) -> (2, 10, R)    { B }
(1, 10) -> (1, 10, R)
(2, *0) -> (3, 10, R)    { C }
(2, 10) -> (4, *0, L)
(3, *0) -> (0, 10, L)    { D }
(3, 10) -> (3, 10, L)
(4, *0) -> (-1, 10, R)   { E: halt }
(4, 10) -> (0, *0, L)
