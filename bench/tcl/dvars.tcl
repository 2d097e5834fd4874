proc main {count passes} {
    set v [lrepeat $count 0.0]
    for {set p 0} {$p < $passes} {incr p} {
        for {set i 0} {$i < $count} {incr i} {
            lset v $i [expr {[lindex $v $i] + $i + 1}]
        }
    }
    set t 0.0
    foreach x $v { set t [expr {$t + $x}] }
    set mid [expr {($count + 1) / 2 - 1}]
    puts "[lindex $v 0] [lindex $v $mid] [lindex $v end] $t"
}
main {*}$argv
