#!/usr/bin/wish
# A Tk window with a focused entry, which no accessibility bus knows of, driven like
# the paste target: it says "ready" once the entry has the focus, then answers one
# command a line on standard input.
#   field       the entry's text, base64
#   set B64     replaces the entry's text; "ok"
#   changed     when the entry's text last changed: milliseconds since 1970, three decimals
wm title . "quorvik-tk-target"
set ::text ""
set ::changedAt 0
entry .e -textvariable ::text -width 40
pack .e -fill x -padx 4 -pady 4
trace add variable ::text write {apply {{args} {set ::changedAt [clock microseconds]}}}
fconfigure stdin -blocking 0 -buffering line
fconfigure stdout -buffering line

proc answer {line} {
    puts stdout $line
    flush stdout
}

proc command {} {
    if {[gets stdin line] < 0} {
        if {[eof stdin]} { exit 0 }
        return
    }
    set verb [lindex $line 0]
    switch -- $verb {
        field { answer [binary encode base64 [encoding convertto utf-8 $::text]] }
        set {
            set ::text [encoding convertfrom utf-8 [binary decode base64 [lindex $line 1]]]
            .e selection range 0 end
            answer ok
        }
        changed { answer [format %.3f [expr {$::changedAt / 1000.0}]] }
        default { answer no }
    }
}
fileevent stdin readable command

proc announce {} {
    if {[focus] eq ".e"} {
        answer ready
    } else {
        focus -force .e
        after 20 announce
    }
}
after idle announce
