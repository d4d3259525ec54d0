#!/usr/bin/env python3
"""Writes the story and survival HUD templates from the team HUD template beside this script.

The team HUD (TeamHUD.template.json) is the one edited by hand; it is given the pieces every
level HUD shares (the team list, the settings button) when they are missing. The story HUD
(StoryHUD: story and tutorial levels) and the survival HUD (SurvivalHUD) keep its shared
widgets, drop the team-only ones and add their own. Run it again after editing the team HUD;
the output is deterministic.
"""
import copy
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# Widgets only the team modes show.
TEAM_ONLY = {"deathMatchHud", "mineralHuntHud", "scoreBoard", "scoreBoardBtn", "startPopup", "mineralsOnFloor",
             "myMinerals", "ownScore", "otherScore"}
# Fields the team HUDs add to the HUD base.
TEAM_FIELDS = {"gameStartPopup", "scoreUIObject", "scoreUIBG", "team1Score", "team2Score", "SB_popupBG", "SB_team1Score",
               "SB_team1Content", "SB_team2Score", "SB_team2Content", "SB_prefabTeam1", "SB_prefabTeam2",
               "totalMineralOnfloor", "myPlayerMineralCountLbl"}
TEAM_COLOURS = [[0.2, 0.8, 1, 1], [1, 0.85, 0.2, 1], [0.4, 1, 0.4, 1], [1, 0.5, 0.9, 1], [1, 0.6, 0.2, 1]]


def rect(x, y, w, h, **more):
    fields = {"anchoredPosition": [x, y], "sizeDelta": [w, h]}
    fields.update(more)
    return {"type": "Rect", "fields": fields}


def label(text, **more):
    fields = {"text": text, "alignment": "MiddleCenter", "hitTarget": False}
    fields.update(more)
    return {"type": "Label", "fields": fields}


def text_node(node_id, name, x, y, w, h, text):
    return {"id": node_id, "name": name, "components": [rect(x, y, w, h), label(text)]}


def button(node_id, name, x, y, w, h, text):
    return {"id": node_id, "name": name,
            "components": [rect(x, y, w, h), {"type": "Image", "fields": {"color": [0.15, 0.2, 0.3, 0.8]}},
                           {"type": "Button", "fields": {"onClick": []}}],
            "children": [text_node(node_id + "Text", "Text", 0, 0, w, h, text)]}


def popup(node_id, name, order, children):
    # Active and see-through while closed: the popup opens on its own object.
    return {"id": node_id, "name": name,
            "components": [rect(0, 0, 0, 0, anchorMin=[0, 0], anchorMax=[1, 1]), {"type": "Group", "fields": {"alpha": 0}},
                           {"type": "Canvas", "fields": {"overrideSorting": True, "sortingOrder": order}},
                           {"type": "AnimCanvasGroupPopup", "fields": {"animTime": 0.3}}],
            "children": children}


def shared_pieces():
    """The team list and the settings button every level HUD carries."""
    player_list = {"id": "playerList", "name": "PlayerList",
                   "components": [rect(-520, 120, 220, 260),
                                  {"type": "LinearLayoutGroup", "fields": {"vertical": True, "spacing": 4,
                                                                           "childAlignment": "UpperLeft"}}]}
    player_row = {"id": "playerRow", "name": "PlayerRow", "active": False,
                  "components": [rect(0, 0, 220, 40)],
                  "children": [text_node("playerRowNumber", "Number", -90, 0, 30, 36, "1"),
                               {"id": "playerRowIcon", "name": "Icon",
                                "components": [rect(-90, 0, 36, 36), {"type": "Image", "fields": {}}]},
                               {"id": "playerRowDot", "name": "Colour",
                                "components": [rect(-60, 0, 12, 12), {"type": "Image", "fields": {}}]},
                               text_node("playerRowName", "Name", 30, 0, 160, 36, "")]}
    setting = button("settingBtn", "SettingsButton", -340, 300, 140, 60, "Settings")
    return [player_list, player_row, setting]


def image(color=None, **more):
    fields = {"color": color} if color else {}
    fields.update(more)
    return {"type": "Image", "fields": fields}


def bind(target, component, method, argument=None):
    binding = {"target": target, "type": component, "method": method}
    if argument is not None:
        binding["argument"] = argument
    return binding


def look_area():
    """The free screen turns the camera; it lies under every other widget."""
    return {"id": "lookArea", "name": "LookArea",
            "components": [rect(0, 0, 0, 0, anchorMin=[0, 0], anchorMax=[1, 1]), image([1, 1, 1, 0]),
                           {"type": "QXMoveCamera", "fields": {}}]}


def joystick_pieces():
    """The move joystick's knob and sprint button, and the larger area that drives it."""
    knob = {"id": "analogKnob", "name": "Knob", "components": [rect(0, 0, 100, 100), image([1, 1, 1, 0.8], hitTarget=False)]}
    sprint = {"id": "analogSprint", "name": "Sprint", "active": False,
              "components": [rect(0, 190, 90, 90), image([1, 0.8, 0.2, 0.8], hitTarget=False)],
              "children": [text_node("analogSprintText", "Text", 0, 0, 90, 90, "Sprint")]}
    joystick = {"type": "JoystickWithSprintLock",
                "fields": {"analogUI": "#analogKnob/Rect", "useSprintInput": True, "sprintButtonUI": "#analogSprint"}}
    extender = {"id": "analogArea", "name": "JoystickArea",
                "components": [rect(-420, -200, 520, 380), image([1, 1, 1, 0]),
                               {"type": "JoysticAreaExtender", "fields": {"joystick": "#analog/JoystickWithSprintLock"}}]}
    return [knob, sprint], joystick, extender


def nearby_list():
    """The piles within reach, one tappable row each; closed while there are none."""
    row = {"id": "nearbyRow", "name": "Row", "active": False,
           "components": [rect(0, 0, 300, 56), image([0, 0, 0, 0.55]),
                          {"type": "Button", "fields": {"onClick": [bind("#nearbyRow", "NearByItem", "OnClick")]}},
                          {"type": "NearByItem", "fields": {"itemImage": "#nearbyRowIcon/Image", "itemName": "#nearbyRowName/Label",
                                                            "itemCount": "#nearbyRowCount/Label"}}],
           "children": [{"id": "nearbyRowIcon", "name": "Icon", "components": [rect(-115, 0, 48, 48), image(hitTarget=False)]},
                        {"id": "nearbyRowName", "name": "Name",
                         "components": [rect(0, 0, 170, 50), label("", alignment="MiddleLeft")]},
                        {"id": "nearbyRowCount", "name": "Count", "components": [rect(115, 0, 60, 50), label("")]}]}
    rows = {"id": "nearbyRows", "name": "Rows",
            "components": [rect(0, 0, 300, 300),
                           {"type": "LinearLayoutGroup", "fields": {"vertical": True, "spacing": 4, "childAlignment": "UpperCenter"}}]}
    return {"id": "nearbyList", "name": "NearByItemPopup",
            "components": [rect(320, 80, 300, 300), {"type": "Group", "fields": {"alpha": 0}},
                           {"type": "AnimCanvasGroupPopup", "fields": {"animTime": 0.2}},
                           {"type": "NearByItemList", "fields": {"nearByItemPrefab": "#nearbyRow/NearByItem",
                                                                 "content": "#nearbyRows/Rect",
                                                                 "popup": "#nearbyList/AnimCanvasGroupPopup"}}],
            "children": [rows, row]}


def death_camera():
    """The spectator view: the watched player's name, next, previous and leave; the maps follow
    the watched player."""
    overlay = {"id": "spectatorOverlay", "name": "SpectatorOverlay", "active": False,
               "components": [rect(0, 0, 0, 0, anchorMin=[0, 0], anchorMax=[1, 1])],
               "children": [text_node("spectatorName", "Watching", 0, 250, 600, 60, ""),
                            button("spectatorPrevious", "PreviousButton", -300, -250, 160, 70, "<"),
                            button("spectatorNext", "NextButton", 300, -250, 160, 70, ">"),
                            button("spectatorExit", "ExitButton", 0, -250, 200, 70, "Leave")]}
    for node_id, method in (("spectatorPrevious", "SelectPreviousTarget"), ("spectatorNext", "SelectNextTarget"),
                            ("spectatorExit", "Exit")):
        node = next(c for c in overlay["children"] if c["id"] == node_id)
        node["components"][2]["fields"]["onClick"] = [bind("#deathCamera", "MyDeathCamera", method)]
    return {"id": "deathCamera", "name": "DeathCamera",
            "components": [{"type": "MyDeathCamera",
                            "fields": {"deathVisualCanvas": "#spectatorOverlay", "messageLbl": "#spectatorName/Label",
                                       "OnTargetChange": [bind("#deathMatchHud", "LevelUI", "OnDeathCameraTargetChange",
                                                               "passed")]}}],
            "children": [overlay]}


def loadout_popup():
    """The in-match loadout: its button (shown for a while after a respawn) and the popup with
    the primary and secondary weapons."""
    weapon_row = {"id": "inGameWeaponRow", "name": "WeaponRow", "active": False,
                  "components": [rect(0, 0, 220, 90), image([0.15, 0.2, 0.3, 0.9]), {"type": "Toggle"},
                                 {"type": "LoadoutWeaponItem",
                                  "fields": {"toggle": "#inGameWeaponRow/Toggle", "nameLbl": "#inGameWeaponRowName/Label",
                                             "weaponImage": "#inGameWeaponRowPicture/Image", "lockObject": "#inGameWeaponRowLock",
                                             "patentImage": "#inGameWeaponRow/Image"}}],
                  "children": [{"id": "inGameWeaponRowPicture", "name": "Picture",
                                "components": [rect(0, 10, 160, 60), image(hitTarget=False)]},
                               text_node("inGameWeaponRowName", "Name", 0, -32, 200, 26, ""),
                               {"id": "inGameWeaponRowLock", "name": "Lock", "active": False,
                                "components": [rect(80, 30, 30, 30), image(hitTarget=False)]}]}

    def weapon_list(node_id, name, y):
        return {"id": node_id, "name": name,
                "components": [rect(0, y, 720, 100), {"type": "ToggleGroup"},
                               {"type": "LinearLayoutGroup", "fields": {"vertical": False, "spacing": 10,
                                                                        "childAlignment": "MiddleCenter"}}]}
    popup_node = popup("inGameLoadoutPopup", "LoadoutPopup", 50, [
        {"id": "inGameLoadoutBg", "name": "Background", "components": [rect(0, 0, 800, 420), image([0, 0, 0, 0.75])]},
        text_node("inGameLoadoutTitle", "Title", 0, 170, 400, 50, "Loadout"),
        text_node("inGamePrimaryTitle", "PrimaryTitle", -300, 120, 200, 30, "Primary"),
        weapon_list("inGamePrimary", "PrimaryWeapons", 60),
        text_node("inGameSecondaryTitle", "SecondaryTitle", -300, -10, 200, 30, "Secondary"),
        weapon_list("inGameSecondary", "SecondaryWeapons", -70),
        button("inGameLoadoutSave", "SaveButton", 120, -170, 200, 60, "Save"),
        button("inGameLoadoutClose", "CloseButton", -120, -170, 200, 60, "Close")])
    for node_id, save in (("inGameLoadoutSave", True), ("inGameLoadoutClose", False)):
        node = next(c for c in popup_node["children"] if c["id"] == node_id)
        node["components"][2]["fields"]["onClick"] = [bind("#inGameLoadout", "InGameLoadoutPopup", "ClosePopup",
                                                           {"constant": save})]
    open_btn = button("inGameLoadoutBtn", "LoadoutButton", 480, 200, 220, 60, "Loadout")
    open_btn["active"] = False
    open_btn["components"][2]["fields"]["onClick"] = [bind("#inGameLoadout", "InGameLoadoutPopup", "OpenPopup")]
    open_btn["children"].append({"id": "inGameLoadoutFinger", "name": "TapFinger", "active": False,
                                 "components": [rect(60, -40, 50, 50), image([1, 1, 1, 0.9], hitTarget=False)]})
    return {"id": "inGameLoadout", "name": "InGameLoadout",
            "components": [{"type": "InGameLoadoutPopup",
                            "fields": {"mainPopup": "#inGameLoadoutPopup/AnimCanvasGroupPopup",
                                       "primaryWeaponContentGroup": "#inGamePrimary/ToggleGroup",
                                       "secondaryWeaponContentGroup": "#inGameSecondary/ToggleGroup",
                                       "weaponPrefab": "#inGameWeaponRow/LoadoutWeaponItem",
                                       "loadoutBtn": "#inGameLoadoutBtn", "loadoutText": "#inGameLoadoutBtnText/Label",
                                       "tapFingerAnimationObject": "#inGameLoadoutFinger"}}],
            "children": [open_btn, popup_node, weapon_row]}


def play_pieces():
    """The look area, nearby list, spectator view and in-match loadout every level HUD carries."""
    return [nearby_list(), death_camera(), loadout_popup()]


# The touch controls the player may rearrange in the settings screen's layout editor, whose copies
# carry the same names (make_settings_screen.py reads their places from here).
ADJUSTABLE_CONTROLS = ["analog", "jump", "crouch", "shoot", "shoot2", "reload", "scope", "specialAction"]

SHARED_FIELDS = {"settingBtn": "#settingBtn/Button", "gameControls": "#controls/SetupGameControls", "inGameLoadoutPopup": "#inGameLoadout/InGameLoadoutPopup", "playerListContent": "#playerList", "playerListItem": "#playerRow",
                 "playerIconColors": TEAM_COLOURS,
                 # By special action: capture a creature, collect a mineral, take an item.
                 "specialActionIcons": ["res:Sprites/Items/Darts", "res:Sprites/Minerals/Uranium", "res:Sprites/Items/HealthKit"]}


def index(node, into):
    into[node.get("id")] = node
    for child in node.get("children", []):
        index(child, into)
    return into


def ensure_shared(team):
    """Adds the shared pieces to the team HUD when it lacks them; true when it changed."""
    nodes = index(team["root"], {})
    changed = False
    for piece in shared_pieces() + play_pieces():
        if piece["id"] not in nodes:
            # Before the touch controls, so they stay on top.
            children = team["root"]["children"]
            at = next((i for i, c in enumerate(children) if c.get("id") == "controls"), len(children))
            children.insert(at, piece)
            changed = True
    for hud_id in ("deathMatchHud", "mineralHuntHud"):
        fields = nodes[hud_id]["components"][0]["fields"]
        for key, value in SHARED_FIELDS.items():
            if key not in fields:
                fields[key] = value
                changed = True
    if "lookArea" not in nodes:
        # Under everything else: only presses no widget takes turn the camera.
        children = team["root"]["children"]
        at = next(i for i, c in enumerate(children) if any(k["type"] == "Rect" for k in c.get("components", [])))
        children.insert(at, look_area())
        changed = True
    analog = nodes["analog"]
    if not any(c["type"] == "JoystickWithSprintLock" for c in analog["components"]):
        parts, joystick, extender = joystick_pieces()
        analog["components"].append(joystick)
        analog.setdefault("children", []).extend(parts)
        controls_node = nodes["controls"]
        # Before the joystick, so a press on the joystick itself stays the joystick's.
        controls_node["children"].insert(controls_node["children"].index(analog), extender)
        changed = True
    special = nodes["specialAction"]
    if not any(c.get("id") == "specialActionIcon" for c in special.get("children", [])):
        special.setdefault("children", []).append({"id": "specialActionIcon", "name": "Icon",
                                                   "components": [rect(0, 0, 80, 80), {"type": "Image", "fields": {}}]})
        changed = True
    control_components = nodes["controls"]["components"]
    if not any(c["type"] == "SetupGameControls" for c in control_components):
        control_components.append({"type": "SetupGameControls",
                                   "fields": {"Buttons": ["#" + c + "/Rect" for c in ADJUSTABLE_CONTROLS]}})
        changed = True
    controls = nodes["controls"]["components"][1]["fields"]["otherUIControll"]
    for widget in ("#settingBtn", "#playerList"):
        if widget not in controls:
            controls.append(widget)
            changed = True
    return changed


def strip(node):
    node["children"] = [strip(c) for c in node.get("children", []) if c.get("id") not in TEAM_ONLY]
    if not node["children"]:
        del node["children"]
    return node


def base_fields(team_fields):
    fields = {k: v for k, v in team_fields.items() if k not in TEAM_FIELDS}
    fields["btnSpector"] = "#spectateBtn"
    return fields


def clock_node():
    return {"id": "clock", "name": "Clock",
            "components": [rect(0, -40, 120, 60, anchorMin=[0.5, 1], anchorMax=[0.5, 1]), label("00:00")]}


def spectate_node(component):
    node = button("spectateBtn", "SpectateButton", 0, -200, 200, 60, "Spectate")
    node["active"] = False
    node["components"][2]["fields"]["onClick"] = [{"target": "#hudView", "type": component, "method": "OnSpectorMode"}]
    return node


def story_pieces():
    mission_row = {"id": "missionRow", "name": "MissionRow", "active": False,
                   "components": [rect(0, 0, 700, 70), {"type": "MissionUiItem",
                                                        "fields": {"missionNameLbl": "#missionRowName/Label",
                                                                   "missionDescriptionLbl": "#missionRowText/Label",
                                                                   "missionStatsLbl": "#missionRowState/Label",
                                                                   "missionProgressLbl": "#missionRowProgress/Label",
                                                                   "missionStatsBg": "#missionRowStateBg/Image",
                                                                   "missionCompleted": [0.2, 0.8, 0.2, 1],
                                                                   "missionInProgress": [0.9, 0.6, 0.1, 1]}}],
                   "children": [text_node("missionRowName", "Name", -220, 15, 240, 36, ""),
                                text_node("missionRowText", "Description", -220, -18, 240, 30, ""),
                                {"id": "missionRowStateBg", "name": "StateBackground",
                                 "components": [rect(150, 0, 160, 44), {"type": "Image", "fields": {}}]},
                                text_node("missionRowState", "State", 150, 0, 160, 40, ""),
                                text_node("missionRowProgress", "Progress", 290, 0, 100, 40, "")]}
    mission_popup = popup("missionPopup", "MissionInfoPopup", 60, [
        {"id": "missionPopupBg", "name": "Background", "components": [rect(0, 0, 800, 520), {"type": "Image", "fields": {
            "color": [0, 0, 0, 0.7]}}]},
        text_node("missionLevel", "Level", -200, 220, 300, 50, ""),
        text_node("missionCharacter", "CharacterType", 200, 220, 300, 50, ""),
        {"id": "missionRows", "name": "Missions",
         "components": [rect(0, 20, 720, 320), {"type": "LinearLayoutGroup", "fields": {"vertical": True, "spacing": 6,
                                                                                          "childAlignment": "UpperCenter"}}]},
        mission_row,
        text_node("missionProgress", "OverallProgress", -200, -200, 360, 40, ""),
        text_node("missionTimer", "Time", 200, -200, 260, 40, ""),
        text_node("missionFooter", "Footer", 0, -240, 500, 40, ""),
        button("missionClose", "CloseButton", 360, 220, 60, 60, "X")])
    mission_line = {"id": "missionLine", "name": "MissionLine", "active": False,
                    "components": [rect(0, 0, 420, 60), {"type": "Group", "fields": {"alpha": 0}},
                                   {"type": "MissionDisplayItem", "fields": {"missionNameLbl": "#missionLineText/Label",
                                                                            "ArrowIcon": "#missionLineArrow/Image",
                                                                            "missionCompleted": [0.2, 0.9, 0.2, 1],
                                                                            "missionInProgress": [1, 1, 1, 1]}}],
                    "children": [{"id": "missionLineArrow", "name": "Arrow",
                                  "components": [rect(-190, 0, 30, 30), {"type": "Image", "fields": {}}]},
                                 {"id": "missionLineText", "name": "Text",
                                  "components": [rect(20, 0, 380, 56), label("", alignment="MiddleLeft")]}]}
    mission_lines = {"id": "missionLines", "name": "MissionLines",
                     "components": [rect(-420, 60, 440, 300), {"type": "Group", "fields": {"alpha": 0}},
                                    {"type": "AnimCanvasGroupPopup", "fields": {"animTime": 0.5}}],
                     "children": [{"id": "missionLineRows", "name": "Lines",
                                   "components": [rect(0, 0, 440, 300),
                                                  {"type": "LinearLayoutGroup", "fields": {"vertical": True, "spacing": 4,
                                                                                           "childAlignment": "UpperLeft"}}]},
                                  mission_line]}
    mission_btn = button("missionBtn", "MissionButton", -180, 300, 140, 60, "Missions")
    return [mission_btn, mission_lines, mission_popup]


STORY_FIELDS = {"missionInfoBtn": "#missionBtn/Button", "missionInfoPopup": "#missionPopup/AnimCanvasGroupPopup",
                "MP_content": "#missionRows", "MP_prefab": "#missionRow", "MP_levelNoLbl": "#missionLevel/Label",
                "MP_characterTypeLbl": "#missionCharacter/Label", "MP_overrollProgressLbl": "#missionProgress/Label",
                "MP_timerLbl": "#missionTimer/Label", "MP_footerLbl": "#missionFooter/Label",
                "MP_closeBtn": "#missionClose/Button",
                "missionInfoTextPopup": "#missionLines/AnimCanvasGroupPopup", "MInfo_content": "#missionLineRows",
                "MInfo_prefab": "#missionLine"}


def survival_pieces():
    damage = {"id": "circleDamage", "name": "ZoneDamage", "active": False,
              "components": [rect(0, 0, 0, 0, anchorMin=[0, 0], anchorMax=[1, 1]),
                             {"type": "Image", "fields": {"color": [1, 0, 0, 0.35], "hitTarget": False}}]}
    alive = text_node("aliveCount", "AliveCount", 480, 300, 200, 50, "Alive : 0")
    rank = text_node("gameoverRank", "Rank", 0, 40, 400, 60, "")
    return [damage, alive, rank]


SURVIVAL_FIELDS = {"circleDamageImage": "#circleDamage/Image", "aliveCountLbl": "#aliveCount/Label",
                   "gameoverRankLbl": "#gameoverRank/Label"}


def retarget(node, old, new):
    if isinstance(node, dict):
        return {k: retarget(v, old, new) for k, v in node.items()}
    if isinstance(node, list):
        return [retarget(v, old, new) for v in node]
    return new if node == old else node


def derive(team, name, component, extra_pieces, extra_fields):
    # Bindings to the team HUD's view go to this HUD's view.
    doc = retarget(copy.deepcopy(team), "#deathMatchHud", "#hudView")
    root = strip(doc["root"])
    root["name"] = name
    nodes = index(team["root"], {})
    fields = base_fields(nodes["deathMatchHud"]["components"][0]["fields"])
    fields.update(extra_fields)
    hud_view = {"id": "hudView", "name": name.replace("HUD", "") + "HUD", "components": [{"type": component, "fields": fields}]}
    children = root["children"]
    # The clock leaves the team score bar (gone) and stands alone at the top.
    at = next(i for i, c in enumerate(children) if c.get("id") == "controls")
    children[at:at] = [clock_node(), spectate_node(component)] + extra_pieces
    children.insert(0, hud_view)
    controls = index(root, {})["controls"]["components"][1]["fields"]
    controls["otherUIControll"] = [w for w in controls["otherUIControll"] if w.lstrip("#") not in TEAM_ONLY]
    controls["otherUIControll"] += [w for w in ("#clock", "#missionBtn", "#aliveCount") if w.lstrip("#") in index(root, {})]
    return doc


def write(doc, file_name):
    path = os.path.join(HERE, file_name)
    with open(path, "w", encoding="utf-8") as out:
        json.dump(doc, out, indent=1, ensure_ascii=False)
        out.write("\n")


def main():
    team_path = os.path.join(HERE, "TeamHUD.template.json")
    with open(team_path, encoding="utf-8") as f:
        team = json.load(f)
    if ensure_shared(team):
        write(team, "TeamHUD.template.json")
    team_for_others = copy.deepcopy(team)
    TEAM_ONLY.add("scoreBar")
    write(derive(team_for_others, "StoryHUD", "LevelUI", story_pieces(), STORY_FIELDS), "StoryHUD.template.json")
    write(derive(team_for_others, "SurvivalHUD", "LevelUISurvivalMode", survival_pieces(), SURVIVAL_FIELDS),
          "SurvivalHUD.template.json")


if __name__ == "__main__":
    main()
