proc main {} {
    set line "The quick brown fox jumps over the lazy dog; pack my box with five dozen jugs ok"
    set n 0
    for {set i 0} {$i < 400000} {incr i} {
        incr n [expr {[string first "dozen" $line] + 1}]
        set m [string range $line 10 29]
        set p [string first ";" $line]
        set t [expr {$p < 0 ? $line : [string range $line 0 [expr {$p - 1}]]}]
        set u [string toupper $line]
    }
    puts "$n [string length $line] $m [string length $t] [expr {[string first DOZEN $u] + 1}]"
}
main
