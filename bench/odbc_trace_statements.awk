# Prints the statements a driver-manager trace shows executed from line
# `from` on (awk -v from=N): prepared statements are named by their handle,
# so a statement prepared once (the layer keeps them) and executed again is
# still listed with its text.
/^\[ODBC\]/ { entry = 0 }
/\[SQL(Prepare|ExecDirect|Execute)W?\.c\]/ {
  kind = $0; sub(/.*\[SQL/, "", kind); sub(/W?\.c\].*/, "", kind); entry = 1; handle = ""; next
}
entry && /Statement = / { handle = $3; if (kind == "Execute") { if (NR >= from) print substr(sql[handle], 1, 160); entry = 0 } next }
entry && /SQL = \[/ {
  text = $0; sub(/^[ \t]+SQL = \[/, "", text); sub(/\]\[length = [0-9]+\]$/, "", text)
  if (kind == "Prepare") sql[handle] = text
  else if (NR >= from) print substr(text, 1, 160)
  entry = 0
}
