say 0
