#!/usr/bin/env python3
# Sends one request to the program's test control socket and prints the answer; exits 1 when the
# answer is an error or the socket does not answer.
# Usage: control-client.py <socket> <request words...>   (a literal "\t" in a word is a tab)
# Requests: windows, shown, grab, click, tray, task, tasks, profiles, fault, and about a window's
# views stack, read, rows, focus, invoke, place, item, file and show (app/TestControlViews.h); a
# value's own line breaks and tabs come escaped. "task ask" starts a test task that logs, asks a
# question and waits for its answer.
import socket
import sys

request = " ".join(sys.argv[2:]).replace("\\t", "\t") + "\n"
try:
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as connection:
        # A GUI thread busy on a loaded machine (the sanitizers slow it several times over) may
        # take many seconds to answer.
        connection.settimeout(30)
        connection.connect(sys.argv[1])
        connection.sendall(request.encode())
        answer = b""
        while True:
            chunk = connection.recv(65536)
            if not chunk:
                break
            answer += chunk
except OSError as error:
    print("ERROR %s" % error)
    sys.exit(1)
text = answer.decode(errors="replace")
sys.stdout.write(text)
sys.exit(0 if text.startswith("OK") else 1)
