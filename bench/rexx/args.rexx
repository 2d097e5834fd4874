/* 1,000,000 passes of a loop that calls two functions with argument lists */
numeric digits 15
s = 0
do i = 0 to 999999
  s = s + format(i / 5, , 0) + abs(3 - i)
end
say s
