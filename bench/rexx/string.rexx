/* a 32767-character string built one character at a time, 100 times over */
do 100
  s = ''
  do while length(s) < 32767
    s = s || 'x'
  end
end
say length(s) (s == copies('x', 32767))
