proc incr2 {} {
    global n m
    set n [expr {$n + 1.0}]
    set m [expr {$m + 2.0}]
}
proc main {} {
    global n m
    set n 0.0
    set m 0.0
    for {set i 0} {$i < 2000000} {incr i} {
        incr2
    }
    puts "$n $m"
}
main
