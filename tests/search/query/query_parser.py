#!/usr/bin/env python3
"""An independent reading of the search grammar: token lists in, query trees out.

Input (a file named on the command line): one query per line, "<kind>\x1f<token>\x1f<token>...",
kind 1 e-mail, 2 contacts, 3 calendar. Output: one tree per line, written as operator[first child,
second child], operands as keyword:value (date values as "D"), "empty" for a missing node.
"""
import sys

KEYWORDS = {1: "operator", 2: "everywhere", 3: "from", 4: "to", 5: "cc", 6: "bcc", 7: "list", 8: "attendee",
            9: "subject", 10: "text", 11: "date", 12: "before", 13: "after", 14: "attachment",
            15: "attachment_name", 16: "attachment_type", 17: "has_attachment", 18: "larger", 19: "smaller",
            20: "name"}
VOCABULARY = {1: [1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19],
              2: [1, 2, 20],
              3: [1, 2, 3, 8, 9, 10]}
EXPANSION = {1: [9, 10, 7, 15], 2: [20, 10], 3: [9, 10, 8]}
OPERATORS = [(1, "AND"), (2, "OR"), (4, "("), (5, ")")]
AND, OR, OPEN, CLOSE = 1, 2, 4, 5
PRECEDENCE = {AND: 11, OR: 10, OPEN: 0}
SPACE = " \t\n\v\f\r"
MAX_DEPTH = 200


def upper(text):
    return "".join(chr(ord(c) - 32) if "a" <= c <= "z" else c for c in text)


def starts_with(text, prefix):
    return len(text) >= len(prefix) and upper(text[:len(prefix)]) == upper(prefix)


def trim(text):
    return text.strip(SPACE)


def token_keyword(kind, token):
    for keyword in VOCABULARY[kind]:
        if starts_with(token, KEYWORDS[keyword] + ":"):
            return keyword
    return 0


def token_operator(token):
    value = token
    if starts_with(token, "operator") and ":" in token:
        value = trim(token[token.index(":") + 1:])
    if not value:
        return 0
    for code, text in OPERATORS:
        if starts_with(value, text):
            return code
    return 0


def parse_token(kind, token):
    token = trim(token)
    keyword = token_keyword(kind, token)
    if keyword == 1:
        code = token_operator(token)
        if code:
            return ("op", code)
        keyword = 0
    if keyword == 0:
        return ("text", 2, token)
    value = trim(token[len(KEYWORDS[keyword]) + 1:])
    if keyword in (11, 12, 13):
        return ("date", keyword, "D")
    return ("text", keyword, value)


def normalise(kind, items):
    out = []
    for item in items:
        if item[0] == "text" and item[1] == 2:
            out.append(("op", OPEN))
            for i, keyword in enumerate(EXPANSION[kind]):
                if i:
                    out.append(("op", OR))
                out.append(("text", keyword, item[2]))
            out.append(("op", CLOSE))
        else:
            out.append(item)
    return out


def push(code, stack, queue):
    if code == OPEN:
        stack.append(code)
    elif code == CLOSE:
        while stack:
            top = stack.pop()
            if top == OPEN:
                return
            queue.append(("node", top))
    else:
        while stack and PRECEDENCE[stack[-1]] >= PRECEDENCE[code]:
            queue.append(("node", stack.pop()))
        stack.append(code)


def tree(queue, depth=0):
    if not queue or depth > MAX_DEPTH:
        return None
    last = queue[-1]
    if last[0] == "operand":
        queue.pop()
        return last
    if last[1] not in (AND, OR):
        return None
    queue.pop()
    first = tree(queue, depth + 1)
    second = tree(queue, depth + 1)
    return ("tree", last[1], first, second)


def build(kind, tokens):
    items = normalise(kind, [parse_token(kind, t) for t in tokens])
    stack, queue, previous = [], [], 0
    for item in items:
        if item[0] == "op":
            code = item[1]
            if code == OPEN and (previous == CLOSE or (previous == 0 and queue)):
                push(AND, stack, queue)
            push(code, stack, queue)
            previous = code
        else:
            if queue and previous in (0, CLOSE):
                push(AND, stack, queue)
            previous = 0
            queue.append(("operand", item[1], trim(item[2]) if item[0] == "text" else item[2]))
    while stack:
        queue.append(("node", stack.pop()))
    return tree(queue)


def text(node):
    if node is None:
        return "empty"
    if node[0] == "operand":
        return KEYWORDS[node[1]] + ":" + node[2]
    name = "And" if node[1] == AND else "Or"
    return name + "[" + text(node[2]) + ", " + text(node[3]) + "]"


def main():
    sys.setrecursionlimit(10000)
    with open(sys.argv[1], encoding="utf-8", newline="\n") as source:
        lines = source.read().split("\n")
    out = []
    for line in lines:
        if not line:
            continue
        fields = line.split("\x1f")
        out.append(text(build(int(fields[0]), fields[1:])))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
