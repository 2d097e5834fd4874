/* 4,000,000 passes of a loop summing the counter */
numeric digits 15
s = 0
do i = 0 to 3999999
  s = s + i
end
say s
