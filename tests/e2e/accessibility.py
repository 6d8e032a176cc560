# SPDX-License-Identifier: MIT
"""AT-SPI client for accessibility.sh: finds the Tavren window of process PID
by role and name, checks what a screen reader is told of each control, sets the
two path texts, presses 変換する and dismisses the completion box, then opens the
option panel and ticks and unticks XSLTを指定する, checking that its field is
shown exactly while it is ticked, all through the accessibility interfaces.

Usage: accessibility.py PID INPUT.csv OUTPUT.xml
"""
import sys
import time

import pyatspi

pid = int(sys.argv[1])
csv_path, xml_path = sys.argv[2], sys.argv[3]

# The controls of the main window as role and name.
EXPECTED = [
    (pyatspi.ROLE_TEXT, "読み込むCSVデータ"),
    (pyatspi.ROLE_TEXT, "出力するXMLデータ"),
    (pyatspi.ROLE_TEXT, "ルートタグ名"),
    (pyatspi.ROLE_TEXT, "各行のタグ名"),
    (pyatspi.ROLE_TEXT, "XSLTを指定する"),
    (pyatspi.ROLE_PUSH_BUTTON, "CSVファイルを選ぶ"),
    (pyatspi.ROLE_PUSH_BUTTON, "XMLファイルを選ぶ"),
    (pyatspi.ROLE_PUSH_BUTTON, "変換する"),
    (pyatspi.ROLE_PUSH_BUTTON, "XSLファイルを選ぶ"),
    (pyatspi.ROLE_PUSH_BUTTON, "拡張機能を開く→"),
    (pyatspi.ROLE_CHECK_BOX, "CSVファイルの１行目をヘッダ（タグ名）にする"),
    (pyatspi.ROLE_CHECK_BOX, "XSLTを指定する"),
]


def fail(message):
    print(f"[a11y] FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def log(message):
    print(f"[a11y] {message}")


def wait_for(what, probe, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            found = probe()
        except Exception:  # the tree changes under the client while windows open
            found = None
        if found:
            return found
        time.sleep(0.1)
    fail(f"waited {seconds}s for {what}")


def descendants(node):
    pending = [node]
    while pending:
        current = pending.pop(0)
        yield current
        pending.extend(current.getChildAtIndex(i) for i in range(current.childCount))


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def window(app, role, containing=None):
    for i in range(app.childCount):
        top = app.getChildAtIndex(i)
        if top is None or top.getRole() != role:
            continue
        if not top.getState().contains(pyatspi.STATE_SHOWING):
            continue
        if containing is None or any(n.name == containing for n in descendants(top)):
            return top
    return None


def press(node):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        fail(f"{node.getRoleName()} '{node.name}' offers no Press action, only {names}")
    action.doAction(names.index("Press"))


app = wait_for("the application on the accessibility bus", application)
main = wait_for("the main window", lambda: window(app, pyatspi.ROLE_FRAME))
if main.name != "Tavren":
    fail(f"the main window is named '{main.name}', not 'Tavren'")
log(f"found the main window '{main.name}'")

nodes = list(descendants(main))
controls = {}
for role, name in EXPECTED:
    matches = [n for n in nodes if n.getRole() == role and n.name == name]
    if len(matches) != 1:
        fail(f"{len(matches)} controls of role {role} named '{name}', not one")
    if name != "拡張機能を開く→" and not matches[0].description:
        fail(f"'{name}' has no description")
    controls[(role, name)] = matches[0]
log(f"all {len(EXPECTED)} controls found by role and name")

# Nothing nameless in the window's client area: the painted shapes are not
# in the tree (labels, fields, buttons and check boxes all have names).
client = controls[EXPECTED[0]].parent
nameless = [n.getRoleName() for n in (client.getChildAtIndex(i) for i in range(client.childCount))
            if not n.name]
if nameless:
    fail(f"{len(nameless)} nameless objects in the client area: {nameless}")
log(f"the client area holds {client.childCount} objects, all named")

for (role, name), path in [((pyatspi.ROLE_TEXT, "読み込むCSVデータ"), csv_path),
                           ((pyatspi.ROLE_TEXT, "出力するXMLデータ"), xml_path)]:
    field = controls[(role, name)]
    field.queryEditableText().setTextContents(path)
    text = field.queryText()
    wait_for(f"'{name}' to read {path}", lambda: text.getText(0, -1) == path, 5)
    log(f"'{name}' set to {path}")

press(controls[(pyatspi.ROLE_PUSH_BUTTON, "変換する")])
box = wait_for("the completion box", lambda: window(app, pyatspi.ROLE_ALERT, "変換が完了しました。"))
log(f"completion box '{box.name}' says 変換が完了しました。")
buttons = [n for n in descendants(box) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON]
if len(buttons) != 1:
    fail(f"the completion box has {len(buttons)} buttons, not one")
press(buttons[0])
wait_for("the completion box to close",
         lambda: window(app, pyatspi.ROLE_ALERT, "変換が完了しました。") is None, 10)
log("completion box dismissed")

# Ticked through its action, as a screen reader ticks it (no click), the
# stylesheet box shows its field, and unticked hides it: the field is shown
# exactly while the box is ticked. The option panel is opened first.
def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def toggle(node):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for wanted in ("Toggle", "Press"):
        if wanted in names:
            action.doAction(names.index(wanted))
            return
    fail(f"{node.getRoleName()} '{node.name}' offers no Toggle or Press action, only {names}")


press(controls[(pyatspi.ROLE_PUSH_BUTTON, "拡張機能を開く→")])
tick = controls[(pyatspi.ROLE_CHECK_BOX, "XSLTを指定する")]
field = controls[(pyatspi.ROLE_TEXT, "XSLTを指定する")]
wait_for("the option panel to open", lambda: showing(tick), 10)
for ticked in (True, False, True):
    toggle(tick)
    wait_for(f"the stylesheet box {'ticked' if ticked else 'unticked'}",
             lambda: tick.getState().contains(pyatspi.STATE_CHECKED) == ticked, 10)
    wait_for(f"the stylesheet field {'shown' if ticked else 'hidden'}",
             lambda: showing(field) == ticked, 10)
    log(f"stylesheet box {'ticked' if ticked else 'unticked'}: its field "
        f"{'shown' if ticked else 'hidden'}")
