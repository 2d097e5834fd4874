/* 100,000 CALL and RETURN pairs */
n = 0
do 100000
  call bump
end
say n
exit
bump:
  n = n + 1
  return
