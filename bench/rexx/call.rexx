/* 2,000,000 CALL and RETURN pairs */
n = 0
do 2000000
  call bump
end
say n
exit
bump:
  n = n + 1
  return
