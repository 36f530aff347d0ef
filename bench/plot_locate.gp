# ns per Locate against table size, log-log, for the table and each peer,
# with the table's floor drawn in: the places of its memory a lookup touches
# (the chain's head and the records passed; once its indexes are on, from 2
# buckets, the slot and the record) x one memory trip of that size. Reads
# the CSV summary of QELPDMTOSBench (--summary_csv=FILE):
#
#   gnuplot -e "csv='locate.csv'; out='locate.png'" bench/plot_locate.gp
#
# Each point is the geometric mean over the lookups (Locate hit and miss, by
# bare UUID, by names of 31, 35 and 65 octets and by whole-name key) of the
# median of the interleaved repetitions, warm (the query list asked over and
# over) and cold (the caches flushed, each key once). The flat maps, which the
# targets compare with, are drawn solid cold and dashed warm; the reference
# peers (warm only) dotted; a side that did not run at a size has no point.
if (!exists("csv")) csv = "locate.csv"
if (!exists("out")) out = "locate.png"
set terminal pngcairo size 960,640 font ",11"
set output out
set datafile separator ","
set logscale xy
set xrange [500:20000000]
set format x "10^{%L}"
set xlabel "records in the table"
set ylabel "ns per Locate (geometric mean over key forms, hit and miss)"
set key top left
set grid
rows(kind, side) = sprintf("< grep '^Locate.geomean.%s,[0-9]*,%s,' '%s'", kind, side, csv)
ns(col) = column(col) > 0 ? column(col) : 1/0
plot rows("cold", "table") using 2:(ns(4)) with linespoints lw 2 pt 7 lc 1 title "table, cold", \
     rows("cold", "boost") using 2:(ns(4)) with linespoints lw 2 pt 5 lc 2 \
         title "boost::unordered\\_flat\\_map, cold", \
     rows("cold", "absl") using 2:(ns(4)) with linespoints lw 2 pt 9 lc 3 \
         title "absl::flat\\_hash\\_map, cold", \
     rows("warm", "table") using 2:(ns(4)) with linespoints lw 2 dt 2 pt 6 lc 1 title "table, warm", \
     rows("warm", "boost") using 2:(ns(4)) with linespoints lw 2 dt 2 pt 4 lc 2 \
         title "boost::unordered\\_flat\\_map, warm", \
     rows("warm", "absl") using 2:(ns(4)) with linespoints lw 2 dt 2 pt 8 lc 3 \
         title "absl::flat\\_hash\\_map, warm", \
     rows("warm", "intrusive") using 2:(ns(4)) with linespoints lw 1 dt 3 pt 13 lc 4 \
         title "Boost.Intrusive on the same 10000 chains, warm", \
     rows("warm", "std") using 2:(ns(4)) with linespoints lw 1 dt 3 pt 11 lc 5 \
         title "std::unordered\\_map, warm", \
     rows("warm", "typical") using 2:(ns(4)) with linespoints lw 1 dt 3 pt 12 lc 6 \
         title "std::unordered\\_map as a typical user writes it, warm", \
     rows("cold", "table") using 2:($9 > 0 ? $9 : 1/0) with lines dt 4 lw 2 lc rgb "black" \
         title "table's floor: places visited x one memory trip"
