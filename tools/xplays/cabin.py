"""The cabin and the galley (levels 1 and 2) played with the mouse by tools/xmouse.py:

    xvfb-run -s '-screen 0 1280x720x24' tools/xmouse.py tools/xplays/cabin.py

From the main menu into level 1, one item into the bin, the back key to level select and level 1
again (a fresh cabin). Then as a child plays, mistakes included: presses on the empty panel and
on the bin (nothing moves), an item let go in the aisle (it glides home under the others), every
loose item carried by its picture into the bin's drawn opening; each tool taken from the side
panel and its visible working part put on the dirt and rubbed (the brush, the sponge's face, the
duster's feathers, the vacuum's floor nozzle or the mop's head, where the pictures draw them):
the brush let go over nothing first (home, panel shown), the finger lifted once mid-rub, the
duster left in hand by a touch that ended in its hold and brought back by a press anywhere; the
next button into the galley, played the same way, and its next button into level 3. Checks the
counts, sounds and positions on the way (a fault is reported and play goes on); screenshots at
the start, in every task and at the end.
"""

CARRY_ABOVE = 100  # the level carries items and tools this far above the finger


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1])


def add(a, b):
    return (a[0] + b[0], a[1] + b[1])


def shown(n):
    return n is not None and n["scale"][0] > 0


def sounds_since(g, before):
    return g.effects()[len(before):]


def into_level(g):
    g.wait_scene("MainScreen")
    g.wait(2.5)
    g.tap(g.centre("playButton", fresh=True))
    g.wait_touchable("LevelScreen")
    g.tap(g.centre("thumbnails[0]", fresh=True))


def carry_items(g, level):
    homes = {}
    for i in range(10):
        homes[i] = g.node(f"dustbinItems[{i}]")["pos"]
    bin_box = g.box("panelItems[0]", fresh=True)
    # The drawn opening: the rim ellipse 10..40 below the bin picture's top, across its middle.
    opening = (bin_box[0] + bin_box[2] / 2, bin_box[1] + bin_box[3] - 25)
    g.say(f"{level}: bin box {bin_box}, aiming items at its opening {opening}")

    # Presses where nothing is to be taken: the empty side panel, the bin itself.
    g.tap((947 + 130, 400))
    bin_centre = (bin_box[0] + bin_box[2] / 2, bin_box[1] + bin_box[3] / 2)
    g.press(bin_centre)
    g.glide(bin_centre, (400, 400), 0.4)
    g.release()
    g.wait(0.3)
    g.check(abs(g.box("panelItems[0]", fresh=True)[0] - bin_box[0]) < 1, f"{level}: the bin moved")

    # A child first lets an item go in the aisle: it must glide home and lie under the others.
    first = g.centre("dustbinItems[0]")
    g.press(first)
    g.glide(first, (600, 460), 0.6)
    g.shot(f"{level} carrying an item")
    g.release()
    g.wait(0.6)
    n = g.node("dustbinItems[0]", fresh=True)
    g.check(abs(n["pos"][0] - homes[0][0]) < 1 and abs(n["pos"][1] - homes[0][1]) < 1,
            f"{level}: an item let go in the aisle is at {n['pos']}, not home {homes[0]}")
    g.check(n["z"] == 2, f"{level}: an item let go has z {n['z']}, not 2")

    for i in range(10):
        name = f"dustbinItems[{i}]"
        g.look()
        g.wait_until(lambda g: g.node(name)["actions"] == 0, f"{name} to lie still", 5)
        start = g.centre(name)
        before = g.effects()
        g.press(start)
        target = sub(opening, (0, CARRY_ABOVE))
        mid = ((start[0] + target[0]) / 2, max(start[1], target[1]) + 60)
        g.glide(start, mid, 0.35)
        if i == 4:
            g.shot(f"{level} an item on its way to the bin")
        g.glide(mid, target, 0.45)
        g.wait(0.1)
        g.release()
        g.wait(0.7)
        n = g.node(name, fresh=True)
        if not g.check(not shown(n), f"{level}: {name} carried to the opening stayed out "
                       f"(pos {n['pos']}, scale {n['scale']})"):
            continue
        g.check("put in dust bin.mp3" in sounds_since(g, before),
                f"{level}: no drop sound for {name}")
    count = g.log_lines(r"ItemCount 10")
    g.check(bool(count), f"{level}: no 'ItemCount 10' line")
    g.wait(0.5)
    g.shot(f"{level} all items in, the brush on the panel")


def rub_until_clean(g, level, dust, finger, clean, seconds=6.0):
    """Rubs round `finger` until clean(node) or `seconds` pass; the number of seconds it took."""
    spent = 0.0
    while spent < seconds:
        g.rub(finger, seconds=0.5)
        spent += 0.5
        if clean(g.node(dust, fresh=True)):
            return spent
    g.fault(f"{level}: {dust} not clean after {seconds} s of rubbing at {finger} "
            f"(opacity {g.node(dust)['opacity']})")
    return spent


def opacity_zero(n):
    return n["opacity"] == 0


def wall_dust(g, level):
    tool = "panelItems[1]"
    g.wait_until(lambda g: shown(g.node(tool)) and g.node(tool)["actions"] == 0,
                 "the brush to stand on the panel", 5)
    home = g.node(tool)["pos"]
    grip = g.centre(tool)
    # Taken and let go over nothing: it glides home and the side panel shows again.
    g.press(grip)
    g.glide(grip, (600, 250), 0.5)
    g.check(not g.node("sidePanel", fresh=True)["visible"], f"{level}: the panel shows under a tool")
    g.release()
    g.wait(0.5)
    n = g.node(tool, fresh=True)
    g.check(n["pos"] == home and g.node("sidePanel")["visible"],
            f"{level}: the brush let go is at {n['pos']}, not home {home}, or the panel is hidden")
    g.press(grip)
    here = grip
    for j in range(3):
        dust = f"wallDusts[{j}]"
        finger = sub(g.centre(dust, fresh=True), (0, CARRY_ABOVE))
        g.glide(here, finger, 0.6)
        here = finger
        if j == 0:
            g.rub(finger, seconds=0.3)
            g.shot(f"{level} brushing the wall dust")
        if j == 1:
            # Lift mid-rub: the dust keeps its opacity, the brush glides home; take it again.
            g.rub(finger, seconds=0.3)
            kept = g.node(dust, fresh=True)["opacity"]
            g.release()
            g.wait(0.5)
            g.check(g.node(dust, fresh=True)["opacity"] == kept,
                    f"{level}: {dust} changed after the finger lifted")
            grip = g.centre(tool)
            g.press(grip)
            g.glide(grip, finger, 0.6)
        took = rub_until_clean(g, level, dust, finger, opacity_zero)
        g.say(f"{level}: {dust} clean after {took} s")
    g.release()
    g.wait(0.5)
    g.check(bool(g.log_lines(r"walldust 3")), f"{level}: no 'walldust 3' line")
    g.shot(f"{level} wall clean, the sponge on the panel")


def yellow_dust(g, level):
    tool = "panelItems[2]"
    g.wait_until(lambda g: shown(g.node(tool)) and g.node(tool)["actions"] == 0,
                 "the sponge to stand on the panel", 5)
    size = g.node(tool)["size"]
    grip = g.centre(tool)
    g.press(grip)
    here = grip
    for n in (1, 2):
        dust = f"yellowDusts[{n}]"
        # The sponge stands on the point 100 above the finger: its face is half its height higher.
        finger = sub(g.centre(dust, fresh=True), (0, CARRY_ABOVE + size[1] / 2))
        g.glide(here, finger, 0.6)
        here = finger
        if n == 1:
            g.rub(finger, seconds=0.4)
            g.shot(f"{level} sponging a yellow stain")
        took = rub_until_clean(g, level, dust, finger, opacity_zero)
        g.say(f"{level}: {dust} clean after {took} s")
    g.release()
    g.wait(0.5)
    g.shot(f"{level} stains gone, the duster on the panel")


def white_dust(g, level):
    tool = "panelItems[3]"
    g.wait_until(lambda g: shown(g.node(tool)) and g.node(tool)["actions"] == 0,
                 "the duster to stand on the panel", 5)
    for attempt in range(4):
        webs = [f"whiteDusts[{n}]" for n in (1, 2) if shown(g.node(f"whiteDusts[{n}]", True))]
        if not webs:
            break
        grip = g.centre(tool)
        # The nearest web first: a duster dragged past a web dusts it on the way.
        dust = min(webs, key=lambda w: abs(g.centre(w)[0] - grip[0]))
        before = g.effects()
        g.press(grip)
        # The feathers are the top of the duster: bring them up to the web.
        target = sub(g.centre(dust), (0, CARRY_ABOVE + 30))
        g.glide(grip, target, 0.8)
        g.wait(0.3)
        if attempt == 0:
            g.shot(f"{level} dusting a cobweb")
        g.wait(1.0)
        g.release()
        g.wait(1.2)
        g.check(not shown(g.node(dust, fresh=True)), f"{level}: {dust} still there")
        g.check("tree tap.mp3" in sounds_since(g, before), f"{level}: no tap sound on {dust}")
        g.wait_until(lambda g: g.touchable(), "touches back after the duster's hold", 5)
        g.wait(0.3)
        if attempt == 0 and any(shown(g.node(f"whiteDusts[{n}]")) for n in (1, 2)):
            # The touch ended in the hold, so the duster is still in hand: a press anywhere and
            # a move bring it under the finger; let go, it goes home.
            g.press((300, 150))
            g.glide((300, 150), (330, 170), 0.3)
            pos = g.node(tool, fresh=True)["pos"]
            g.check(abs(pos[0] - 330) < 2 and abs(pos[1] - 270) < 2,
                    f"{level}: the duster in hand is at {pos}, not over the finger")
            g.release()
            g.wait(0.5)
    g.check(not any(
        shown(g.node(f"whiteDusts[{n}]", True)) for n in (1, 2)),
        f"{level}: a cobweb is left after four dustings")
    g.wait(0.6)
    g.shot(f"{level} cobwebs gone, the floor tool on the panel")


def floor_dust(g, level, head_offset):
    tool = "panelItems[4]"
    g.wait_until(lambda g: shown(g.node(tool)) and g.node(tool)["actions"] == 0,
                 "the floor tool to hang on the panel", 5)
    grip = g.centre(tool)
    g.press(grip)
    here = grip
    for n in (1, 2):
        dust = f"floorDusts[{n}]"
        # The child puts the tool's drawn head (the working area) on the dirt.
        finger = sub(g.centre(dust, fresh=True), head_offset)
        g.glide(here, finger, 0.8)
        here = finger
        if n == 1:
            g.rub(finger, seconds=0.3)
            g.shot(f"{level} cleaning the floor")
        took = rub_until_clean(g, level, dust, finger, opacity_zero)
        g.say(f"{level}: {dust} clean after {took} s")
    g.release()
    g.wait(1.0)


def play_level(g, level, head_offset):
    g.wait_touchable(level)
    g.shot(f"{level} start")
    g.wait(4.5)
    g.shot(f"{level} hints over the items")
    carry_items(g, level)
    wall_dust(g, level)
    yellow_dust(g, level)
    white_dust(g, level)
    floor_dust(g, level, head_offset)
    g.wait_until(lambda g: shown(g.node("nextButton")), "the next button", 5)
    g.wait(1.0)
    g.shot(f"{level} end")
    host = g.dump().get("host", [])
    g.tap(g.centre("nextButton", fresh=True))
    return host


def leave_and_come_back(g):
    """The back key in the cabin leads to level select; level 1 again is a fresh cabin."""
    g.wait_touchable("InteriorCleaning")
    g.wait(0.5)
    item = g.centre("dustbinItems[2]")
    g.press(item)
    g.glide(item, (70, 140), 0.6)  # into the bin
    g.release()
    g.wait(0.5)
    g.key("Escape")
    g.wait_scene("LevelScreen")
    g.shot("level select after the back key")
    g.wait_touchable("LevelScreen")
    g.wait(1.5)  # the loading curtain opens
    g.tap(g.centre("thumbnails[0]", fresh=True))
    g.wait_touchable("InteriorCleaning")
    g.check(all(shown(g.node(f"dustbinItems[{i}]", i == 0)) for i in range(10)),
            "the cabin entered again does not start with all ten items")


def play(g):
    into_level(g)
    leave_and_come_back(g)
    # The cabin's floor nozzle (the working area) is 160 left of and 260 below the finger.
    play_level(g, "InteriorCleaning", (-160, -260))
    # The galley's mop head is 30 left of and 100 below the finger.
    play_level(g, "Kitchen", (-30, -100))
    g.wait_scene("HiddenEx")
    g.wait(2.5)
    g.shot("HiddenEx after the galley")
    g.check("ShowFullScreenAd" in " ".join(g.dump().get("host", [])),
            "no full-screen advert asked for on the next buttons")
