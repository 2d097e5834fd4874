proc main {} {
    set s 0.0
    for {set i 0} {$i < 4000000} {incr i} {
        set s [expr {$s + $i}]
    }
    puts $s
}
main
