#!/usr/bin/env python3
# Statements per kind in a database server's general log (QV_BENCH_E2E_GENERAL_LOG of
# bench_e2edav): literals become "?", lists "(?+)", and each kind is counted and shown per file.
#   bench/statement_kinds.py <a.log> <files> [rows]
import re,sys,collections
def norm(s):
    s=re.sub(r"'(?:[^'\\]|\\.)*'","?",s)
    s=re.sub(r"X'[0-9A-Fa-f]*'","?",s)
    s=re.sub(r"\b0x[0-9A-Fa-f]+\b","?",s)
    s=re.sub(r"\b\d+(\.\d+)?(e[+-]?\d+)?\b","?",s)
    s=re.sub(r"\(\s*\?(\s*,\s*\?)*\s*\)","(?+)",s)
    s=re.sub(r"(WHEN \? THEN \? ?)+","WHEN.. ",s)
    s=re.sub(r"\s+"," ",s).strip()
    return s[:150]
c=collections.Counter(); kinds=collections.Counter()
cur=None
for line in open(sys.argv[1],errors='replace'):
    m=re.match(r"^(?:\d{6}\s+[\d:]+\s+|\s+)(\d+)\s+(Query|Execute|Prepare|Connect|Quit|Close stmt|Init DB|Reset stmt|Ping|Statistics|Field List)\s*(.*)$",line)
    if m:
        if cur: c[norm(cur)]+=1
        cur=None
        kind=m.group(2); kinds[kind]+=1
        if kind in ('Query','Execute'): cur=m.group(3)
    elif cur is not None:
        cur+=' '+line.strip()
if cur: c[norm(cur)]+=1
n=int(sys.argv[2]); tot=sum(c.values())
# Execute and Query are what the server counts as Questions; Prepare, Reset and Close are not.
print("kinds",dict(kinds),"total Q+E",tot, "per file %.2f"%(tot/n))
for s,k in c.most_common(int(sys.argv[3]) if len(sys.argv)>3 else 40):
    print("%6.3f %6d  %s"%(k/n,k,s))
