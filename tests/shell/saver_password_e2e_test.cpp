// Password courses of the real saver (filled in below).
