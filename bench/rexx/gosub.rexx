/* 2,000,000 calls of a two-line routine */
n = 0
m = 0
do 2000000
  call incr
end
say n m
exit
incr:
  n = n + 1
  m = m + 2
  return
