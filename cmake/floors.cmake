# The floors of the program, bottom first, and the folders each one links directly. A folder may
# include and call only itself and what lies below it through these links; the build and the
# layer check (cmake/check_layers.cmake) both read this one table.
set(KESTRAND_FLOORS runtime data common ui tables printing equipment design exchange shell)
set(KESTRAND_LINKS_runtime "")
set(KESTRAND_LINKS_data runtime)
set(KESTRAND_LINKS_common data)
set(KESTRAND_LINKS_ui common)
set(KESTRAND_LINKS_tables ui)
set(KESTRAND_LINKS_printing tables)
set(KESTRAND_LINKS_equipment tables)
set(KESTRAND_LINKS_design equipment)
set(KESTRAND_LINKS_exchange design)
set(KESTRAND_LINKS_shell exchange printing)

# KESTRAND_BELOW_<floor>: every floor a folder reaches through its links, itself included.
foreach(floor ${KESTRAND_FLOORS})
  set(reach ${floor})
  foreach(below ${KESTRAND_LINKS_${floor}})
    list(APPEND reach ${KESTRAND_BELOW_${below}})
  endforeach()
  list(REMOVE_DUPLICATES reach)
  set(KESTRAND_BELOW_${floor} ${reach})
endforeach()
