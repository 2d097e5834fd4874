# 800,000 lines written to a text file, then read back and counted.
BEGIN {
  for (i = 0; i < 800000; i++) printf "a line of text for the stream workload\r\n" > "lines.txt"
  close("lines.txt")
  n = 0
  while ((getline line < "lines.txt") > 0) n++
  print n
}
