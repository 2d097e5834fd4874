proc bump {} {
    global n
    set n [expr {$n + 1.0}]
}
proc main {} {
    global n
    set n 0.0
    for {set i 0} {$i < 2000000} {incr i} {
        bump
    }
    puts $n
}
main
