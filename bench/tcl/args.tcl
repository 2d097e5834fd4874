# 1,000,000 passes of a loop that calls two functions with argument lists.
proc main {} {
    set s 0.0
    for {set i 0} {$i < 1000000} {incr i} {
        set s [expr {$s + round($i / 5.0) + abs(3 - $i)}]
    }
    puts $s
}
main
