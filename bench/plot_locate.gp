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
# median of the interleaved repetitions. The careful peers are drawn solid,
# the typical user's dotted; a side that did not run at a size has no point.
if (!exists("csv")) csv = "locate.csv"
if (!exists("out")) out = "locate.png"
set terminal pngcairo size 900,600 font ",11"
set output out
set datafile separator ","
set logscale xy
set xrange [500:20000000]
set format x "10^{%L}"
set xlabel "records in the table"
set ylabel "ns per Locate (geometric mean over key forms, hit and miss)"
set key top left
set grid
rows(side) = sprintf("< grep '^Locate.geomean,[0-9]*,%s,' '%s'", side, csv)
ns(col) = column(col) > 0 ? column(col) : 1/0
plot rows("table") using 2:(ns(4)) with linespoints lw 2 pt 7 title "table of objects in session", \
     rows("intrusive") using 2:(ns(4)) with linespoints lw 2 pt 5 title "Boost.Intrusive, same 10000 chains", \
     rows("absl") using 2:(ns(4)) with linespoints lw 2 pt 9 title "absl::flat\\_hash\\_map", \
     rows("std") using 2:(ns(4)) with linespoints lw 2 pt 11 title "std::unordered\\_map", \
     rows("typical") using 2:(ns(4)) with linespoints lw 1 dt 3 pt 13 \
         title "std::unordered\\_map as a typical user writes it", \
     rows("table") using 2:($9 > 0 ? $9 : 1/0) with lines dt 2 lw 2 lc rgb "black" \
         title "table's floor: places visited x one memory trip"
