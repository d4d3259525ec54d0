#!/usr/bin/env python3
"""Puts the hub's profile screen, music chooser and their buttons into scenes/HomeScene.scene.json.

The profile screen holds the profile popup (name, avatar, XP, balances and the per-mode
statistics), the connect-with-e-mail popup and the change-password popup; the music chooser lists
the hub's tracks; the hub's settings, profile and music buttons open them. The hub controller
(HomeScene) is given the fields that name their parts. Only these objects and fields are
written (replaced when present), so the rest of the scene is left as it is; the output is
deterministic. Run it again after changing this script.
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
HUB = "#controller/HomeScene"
# The shared drawing helpers and colours of the hub's generated screens.
from make_settings_screen import BUTTON, PANEL, label, rect, stretch, text_node  # noqa: E402


def button(node_id, name, x, y, w, h, text, on_click):
    return {"id": node_id, "name": name,
            "components": [rect(x, y, w, h), {"type": "Image", "fields": {"color": BUTTON}},
                           {"type": "Button", "fields": {"onClick": on_click}}],
            "children": [text_node(node_id + "Text", "Text", 0, 0, w, h, text)]}


def text_field(node_id, name, y, hint, content):
    return {"id": node_id, "name": name,
            "components": [rect(0, y, 640, 56), {"type": "Image", "fields": {"color": [0.9, 0.9, 0.95, 1]}},
                           {"type": "TextField", "fields": {"contentType": content, "characterLimit": 64}}],
            "children": [text_node(node_id + "Hint", "Placeholder", 0, 0, 640, 56, hint)]}


def popup(node_id, name, order, children, full=True):
    panel = stretch() if full else rect(0, 0, 800, 600)
    return {"id": node_id, "name": name,
            "components": [panel, {"type": "Image", "fields": {"color": PANEL}}, {"type": "Group", "fields": {"alpha": 0}},
                           {"type": "Canvas", "fields": {"overrideSorting": True, "sortingOrder": order}},
                           {"type": "HitTester"}, {"type": "AnimCanvasGroupPopup", "fields": {"animTime": 0.2}}],
            "children": children}


def hub(method):
    return [{"target": "#controller", "type": "HomeScene", "method": method}]


MODES = [("Mission", "Story"), ("Death", "Team death match"), ("Survival", "Survival"), ("Mineral", "Mineral hunt")]
STATS = [("GamePlayed", "Played"), ("GameWon", "Won"), ("EnemyKills", "Kills"), ("DeathCount", "Deaths")]


def profile_screen():
    stats = []
    for row, (mode, title) in enumerate(MODES):
        y = 60 - row * 80
        stats.append(text_node("title" + mode, mode + "Title", -560, y, 300, 60, title, alignment="MiddleLeft"))
        for column, (stat, heading) in enumerate(STATS):
            stats.append(text_node(mode + stat, mode + stat, -280 + column * 160, y, 150, 60, "00"))
    for column, (_, heading) in enumerate(STATS):
        stats.append(text_node("heading" + str(column), "Heading" + str(column), -280 + column * 160, 130, 150, 50, heading))
    stats.append(text_node("headingCreatures", "HeadingCreatures", 380, 130, 150, 50, "Creatures"))
    stats.append(text_node("headingMinerals", "HeadingMinerals", 540, 130, 150, 50, "Minerals"))
    stats.append(text_node("MissionCreatureKills", "MissionCreatureKills", 380, 60, 150, 60, "00"))
    stats.append(text_node("MissionMineralCollected", "MissionMineralCollected", 540, 60, 150, 60, "00"))
    profile = popup("profilePopup", "ProfilePopup", 70, [
        {"id": "profileAvatar", "name": "Avatar",
         "components": [rect(-560, 330, 140, 140), {"type": "Image", "fields": {"hitTarget": False}},
                        {"type": "ProfileImagePanel", "fields": {"profileImage": "#profileAvatar/Image"}}]},
        text_node("profileName", "Name", -260, 360, 420, 60, "", alignment="MiddleLeft"),
        text_node("profileXpName", "XpName", -260, 300, 300, 50, "", alignment="MiddleLeft"),
        {"id": "profileXpSlider", "name": "XpBar",
         "components": [rect(0, 250, 520, 24), {"type": "Image", "fields": {"color": [0.3, 0.35, 0.45, 1]}},
                        {"type": "Slider", "fields": {"interactable": False, "minValue": 0, "maxValue": 1}}]},
        text_node("profileXpValue", "XpValue", 340, 250, 200, 40, ""),
        text_node("profileGold", "Gold", 300, 360, 200, 50, "0"),
        text_node("profileSpace", "SpaceCoins", 520, 360, 200, 50, "0"),
        text_node("profileMinerals", "Minerals", 300, 300, 200, 50, "00"),
        button("profileEdit", "EditButton", 0, -330, 300, 70, "Edit Profile", hub("OnEditProfile")),
        button("profileClose", "CloseButton", 860, 460, 90, 80, "X", hub("CloseProfiePopup")),
    ] + stats)
    connect = popup("connectPopup", "ConnectEmailPopup", 72, [
        text_node("connectTitle", "Title", 0, 230, 700, 60, "Connect with Email"),
        text_field("connectEmail", "Email", 120, "E-mail", "EmailAddress"),
        text_field("connectPassword", "Password", 40, "Password", "Password"),
        text_field("connectConfirm", "ConfirmPassword", -40, "Confirm password", "Password"),
        button("connectContinue", "ContinueButton", 0, -180, 300, 70, "Continue", hub("OnContinueConnectWithEmail")),
        button("connectClose", "CloseButton", 340, 240, 70, 70, "X",
               [{"target": "#connectPopup", "type": "AnimCanvasGroupPopup", "method": "Close"}]),
    ], full=False)
    change = popup("changePopup", "ChangePasswordPopup", 72, [
        text_node("changeTitle", "Title", 0, 230, 700, 60, "Change Password"),
        text_field("changeCurrent", "CurrentPassword", 120, "Current password", "Password"),
        text_field("changeNew", "NewPassword", 40, "New password", "Password"),
        text_field("changeConfirm", "ConfirmPassword", -40, "Confirm new password", "Password"),
        button("changeContinue", "ContinueButton", 0, -180, 300, 70, "Continue", hub("OnContinueChangePassword")),
        button("changeClose", "CloseButton", 340, 240, 70, 70, "X",
               [{"target": "#changePopup", "type": "AnimCanvasGroupPopup", "method": "Close"}]),
    ], full=False)
    return {"id": "profileScreen", "name": "ProfileCanvas",
            "components": [stretch(), {"type": "Canvas", "fields": {"overrideSorting": True, "sortingOrder": 70}},
                           {"type": "HitTester"}],
            "children": [profile, connect, change]}


def hub_fields():
    """The hub controller's fields that name the profile screen's parts."""
    def at(node, component):
        return "#" + node + "/" + component
    fields = {
        "playerProfilePopup": at("profilePopup", "AnimCanvasGroupPopup"),
        "S_MyDpFullView": at("profileAvatar", "ProfileImagePanel"),
        "S_playerNameTxt": at("profileName", "Label"), "S_xpNameTxt": at("profileXpName", "Label"),
        "S_xpValueTxt": at("profileXpValue", "Label"), "S_playerSpaceCoinTxt": at("profileSpace", "Label"),
        "S_playerGoldCoinTxt": at("profileGold", "Label"), "S_playerMineralTxt": at("profileMinerals", "Label"),
        "S_xpSlider": at("profileXpSlider", "Slider"),
        "S_MissionModeCreatureKills": at("MissionCreatureKills", "Label"),
        "S_MissionModeMineralCollected": at("MissionMineralCollected", "Label"),
        "connectWithEmailPopup": at("connectPopup", "AnimCanvasGroupPopup"),
        "CWEP_Email": at("connectEmail", "TextField"), "CWEP_Password": at("connectPassword", "TextField"),
        "CWEP_CPassword": at("connectConfirm", "TextField"),
        "changePasswordPopup": at("changePopup", "AnimCanvasGroupPopup"),
        "CPP_CurrentPassword": at("changeCurrent", "TextField"), "CPP_NewPassword": at("changeNew", "TextField"),
        "CPP_CNewPassword": at("changeConfirm", "TextField"),
    }
    prefix = {"Mission": "S_MissionMode", "Death": "S_DeathMode", "Survival": "S_Survival", "Mineral": "S_MineralMode"}
    for mode, _ in MODES:
        for stat, _ in STATS:
            fields[prefix[mode] + stat] = at(mode + stat, "Label")
    return fields


TRACKS = [("Warehouse", "Audio/Music/Warehouse"), ("Harbour", "Audio/Music/Harbour"),
          ("Refinery", "Audio/Music/Refinery"), ("Canyon", "Audio/Music/Canyon"), ("Island", "Audio/Music/Island")]


def music_chooser():
    item = {"id": "musicItem", "name": "MusicItem", "active": False,
            "components": [rect(0, 0, 500, 70), {"type": "Image", "fields": {"color": BUTTON}},
                           {"type": "Toggle"},
                           {"type": "MusicItem", "fields": {"musicName": "#musicItemName/Label",
                                                            "musicIcon": "#musicItemIcon/Image"}}],
            "children": [{"id": "musicItemIcon", "name": "Icon", "components": [rect(-210, 0, 50, 50),
                                                                                  {"type": "Image", "fields": {"hitTarget": False}}]},
                         text_node("musicItemName", "Name", 30, 0, 400, 60, "")]}
    listing = popup("musicPopup", "MusicPopup", 74, [
        text_node("musicTitle", "Title", 0, 250, 600, 60, "Music"),
        {"id": "musicContent", "name": "Tracks",
         "components": [rect(0, 0, 520, 420), {"type": "ToggleGroup"},
                        {"type": "LinearLayoutGroup", "fields": {"vertical": True, "spacing": 8,
                                                                 "childAlignment": "UpperCenter"}}]},
        button("musicClose", "CloseButton", 340, 250, 70, 70, "X",
               [{"target": "#musicChooser", "type": "MusicManager", "method": "ClosePopup"}]),
    ], full=False)
    return {"id": "musicChooser", "name": "MusicCanvas",
            "components": [stretch(), {"type": "Canvas", "fields": {"overrideSorting": True, "sortingOrder": 74}},
                           {"type": "HitTester"},
                           {"type": "MusicManager",
                            "fields": {"listingPopup": "#musicPopup/AnimCanvasGroupPopup",
                                       "musicList": [{"musicName": n, "musicPath": p} for n, p in TRACKS],
                                       "audioSource": "#controller/SoundSource",
                                       "musicItemPrefab": "#musicItem/MusicItem", "content": "#musicContent"}}],
            "children": [listing, item]}


def hub_buttons():
    settings = button("settingsButton", "SettingsButton", 760, -480, 300, 70, "Settings", hub("ShowSetitngPopup"))
    profile = button("profileButton", "ProfileButton", 760, 200, 220, 80, "Profile", hub("OpenProfiePopup"))
    music = button("musicButton", "MusicButton", 760, 100, 220, 80, "Music",
                   [{"target": "#musicChooser", "type": "MusicManager", "method": "OpenPopup"}])
    return settings, profile, music


def put(children, node, after=None):
    """Replaces the child with the node's id, or inserts it after `after` (else at the end)."""
    for i, child in enumerate(children):
        if child.get("id") == node["id"]:
            children[i] = node
            return
    at = next((i + 1 for i, c in enumerate(children) if c.get("id") == after), len(children))
    children.insert(at, node)


def main():
    path = os.path.join(HERE, "..", "..", "scenes", "HomeScene.scene.json")
    with open(path, encoding="utf-8") as f:
        scene = json.load(f)
    objects = scene["objects"]
    canvas = next(o for o in objects if o.get("id") == "ui")
    panel = next(c for c in canvas["children"] if c.get("id") == "mainPanel")
    settings, profile, music = hub_buttons()
    # The settings screen's log-out replaces the hub's own log-out button where it stood.
    canvas["children"] = [c for c in canvas["children"] if c.get("id") != "logout"]
    put(canvas["children"], settings, after="title")
    put(panel["children"], profile, after="joinUsButton")
    put(panel["children"], music, after="profileButton")
    put(objects, profile_screen())
    put(objects, music_chooser())
    controller = next(o for o in objects if o.get("id") == "controller")
    fields = controller["components"][0]["fields"]
    fields.update(hub_fields())
    fields["musicManager"] = "#musicChooser/MusicManager"
    with open(path, "w", encoding="utf-8") as out:
        json.dump(scene, out, indent=1, ensure_ascii=False)
        out.write("\n")


if __name__ == "__main__":
    main()
