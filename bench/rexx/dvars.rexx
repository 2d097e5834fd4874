/* a stem of COUNT values visited by index, PASSES passes */
parse arg count passes
v. = 0
do p = 1 to passes
  do i = 1 to count
    v.i = v.i + i
  end
end
t = 0
do i = 1 to count
  t = t + v.i
end
mid = (count + 1) % 2
say v.1 v.mid v.count t
