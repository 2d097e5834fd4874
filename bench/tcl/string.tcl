# Counted appends: asking [string length] on every pass turns the loop
# quadratic in Tcl 8.6, which is not how a Tcl programmer writes it.
proc main {} {
    for {set r 0} {$r < 100} {incr r} {
        set s ""
        for {set i 0} {$i < 32767} {incr i} {
            append s x
        }
    }
    puts "[string length $s] [expr {$s eq [string repeat x 32767]}]"
}
main
