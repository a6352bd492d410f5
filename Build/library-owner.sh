# Sourced by Build/package.sh and Tests/Packaging/DebianPackageTest.sh.
#
# owner_of SONAME: prints the Debian package that owns the x86-64 library of that soname, or
# fails. Debian 12 merges /lib into /usr/lib, and dpkg knows each file under the path its package
# gave, so both spellings are asked.
owner_of()
{
    local path candidate
    path=$(ldconfig -p | awk -v so="$1" '$1 == so && /x86-64/ && !found { print $NF; found = 1 }')
    [ -n "$path" ] || return 1
    for candidate in "$path" "$(realpath "$path")"; do
        for candidate in "$candidate" "${candidate#/usr}" "/usr$candidate"; do
            dpkg -S "$candidate" 2> /dev/null | sed -n '1s/:.*//p' | grep . && return 0
        done
    done
    return 1
}
