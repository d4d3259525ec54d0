#!/usr/bin/env python3
"""Writes the settings screen template (SettingScreen.template.json) beside this script.

The screen is one of the app-wide overlays (GeneralFunction places it): tabs for the controls,
sound, graphics, the touch-control layout and the account, with the bug report and feedback
forms above them. The layout page holds copies of the match HUD's adjustable touch controls,
named and placed exactly as in TeamHUD.template.json, so a saved layout entry and a HUD control
belong together by name and the copies' factory places are the HUD's. Run it again after moving
a HUD control; the output is deterministic.
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
SCREEN = "#settingScreen/SettingScreen"
PANEL = [0.08, 0.1, 0.14, 0.96]
BUTTON = [0.15, 0.2, 0.3, 0.9]


def rect(x, y, w, h, **more):
    fields = {"anchoredPosition": [x, y], "sizeDelta": [w, h]}
    fields.update(more)
    return {"type": "Rect", "fields": fields}


def stretch():
    return rect(0, 0, 0, 0, anchorMin=[0, 0], anchorMax=[1, 1])


def label(text, **more):
    fields = {"text": text, "alignment": "MiddleCenter", "hitTarget": False}
    fields.update(more)
    return {"type": "Label", "fields": fields}


def text_node(node_id, name, x, y, w, h, text, **more):
    return {"id": node_id, "name": name, "components": [rect(x, y, w, h), label(text, **more)]}


def call(method, target=SCREEN, argument=None):
    node_id, component = target.lstrip("#").split("/")
    binding = {"target": "#" + node_id, "type": component, "method": method}
    if argument is not None:
        binding["argument"] = argument
    return binding


def button(node_id, name, x, y, w, h, text, on_click, active=True):
    node = {"id": node_id, "name": name,
            "components": [rect(x, y, w, h), {"type": "Image", "fields": {"color": BUTTON}},
                           {"type": "Button", "fields": {"onClick": on_click}}],
            "children": [text_node(node_id + "Text", "Text", 0, 0, w, h, text)]}
    if not active:
        node["active"] = False
    return node


def toggle(node_id, name, x, y, text, group=None, on_change=None):
    fields = {}
    if group:
        fields["group"] = group
    if on_change:
        fields["onValueChanged"] = on_change
    return {"id": node_id, "name": name,
            "components": [rect(x, y, 260, 56), {"type": "Image", "fields": {"color": BUTTON}},
                           {"type": "Toggle", "fields": fields}],
            "children": [text_node(node_id + "Text", "Text", 0, 0, 260, 56, text)]}


def slider(node_id, name, y, text, low, high, whole):
    """A labelled slider with its percentage label to the right."""
    return [text_node(node_id + "Title", name + "Title", -330, y, 300, 50, text, alignment="MiddleLeft"),
            {"id": node_id, "name": name,
             "components": [rect(60, y, 420, 40), {"type": "Image", "fields": {"color": [0.3, 0.35, 0.45, 1]}},
                            {"type": "Slider", "fields": {"minValue": low, "maxValue": high, "wholeNumbers": whole,
                                                          "value": low}}]},
            text_node(node_id + "Text", name + "Text", 340, y, 120, 50, "")]


def text_field(node_id, name, x, y, w, placeholder, content="Standard"):
    return {"id": node_id, "name": name,
            "components": [rect(x, y, w, 56), {"type": "Image", "fields": {"color": [0.9, 0.9, 0.95, 1]}},
                           {"type": "TextField", "fields": {"contentType": content, "characterLimit": 500}}],
            "children": [text_node(node_id + "Hint", "Placeholder", 0, 0, w, 56, placeholder)]}


def page(node_id, name, children, active=False):
    node = {"id": node_id, "name": name, "components": [rect(0, -40, 1100, 560)], "children": children}
    if not active:
        node["active"] = False
    return node


def form(node_id, name, title, children):
    return {"id": node_id, "name": name,
            "components": [stretch(), {"type": "Image", "fields": {"color": [0, 0, 0, 0.6]}},
                           {"type": "Group", "fields": {"alpha": 0}},
                           {"type": "Canvas", "fields": {"overrideSorting": True, "sortingOrder": 29500}},
                           {"type": "HitTester"}, {"type": "AnimCanvasGroupPopup", "fields": {"animTime": 0.2}}],
            "children": [{"id": node_id + "Panel", "name": "Panel",
                          "components": [rect(0, 0, 760, 560), {"type": "Image", "fields": {"color": PANEL}}]},
                         text_node(node_id + "Title", "Title", 0, 220, 700, 60, title)] + children +
                        [button(node_id + "Close", "CloseButton", 330, 230, 60, 60, "X",
                                [call("Close", "#" + node_id + "/AnimCanvasGroupPopup")])]}


def hud_controls():
    """The adjustable touch controls of the team HUD: (id, name, rect fields), in the HUD's order."""
    with open(os.path.join(HERE, "TeamHUD.template.json"), encoding="utf-8") as f:
        team = json.load(f)
    nodes = {}

    def index(node):
        nodes[node.get("id")] = node
        for child in node.get("children", []):
            index(child)

    index(team["root"])
    setup = next(c for c in nodes["controls"]["components"] if c["type"] == "SetupGameControls")
    out = []
    for ref in setup["fields"]["Buttons"]:
        node = nodes[ref.lstrip("#").split("/")[0]]
        place = next(c for c in node["components"] if c["type"] == "Rect")["fields"]
        out.append((node["id"], node["name"], place))
    return out


def layout_page():
    copies = []
    for control_id, name, place in hud_controls():
        fields = dict(place)
        anchor_min = fields.get("anchorMin", [0.5, 0.5])
        anchor_max = fields.get("anchorMax", [0.5, 0.5])
        pivot = fields.get("pivot", [0.5, 0.5])
        copies.append({"id": "copy_" + control_id, "name": name,
                       "components": [{"type": "Rect", "fields": fields},
                                      {"type": "Image", "fields": {"color": [1, 1, 1, 1]}},
                                      {"type": "Group"},
                                      # The factory place is the HUD's own (what setData records).
                                      {"type": "UIDrag", "fields": {"DefaulutPos": fields["anchoredPosition"],
                                                                    "DefaultSize": fields["sizeDelta"],
                                                                    "DefaultScale": 1, "anchorMin": anchor_min,
                                                                    "anchorMax": anchor_max, "pivot": pivot}}],
                       "children": [text_node("copy_" + control_id + "Text", "Text", 0, 0, 110, 40, name)]})
    # See-through and not hit, so the tabs and the close button above stay usable.
    editor = {"id": "layoutEditor", "name": "Editor",
              "components": [stretch(), {"type": "Image", "fields": {"color": [0.05, 0.07, 0.1, 0.6], "hitTarget": False}},
                             {"type": "UICoustmize",
                              "fields": {"Size": "#layoutSize/Slider", "Transparency": "#layoutAlpha/Slider",
                                         "SizeText": "#layoutSizeText/Label", "TransText": "#layoutAlphaText/Label",
                                         "UserButtons": ["#copy_" + c[0] + "/UIDrag" for c in hud_controls()],
                                         "selectedColor": [1, 0.85, 0.2, 1], "unSelectColor": [1, 1, 1, 1]}}],
              "children": copies + slider("layoutSize", "Size", 150, "Size", 0.5, 1.5, False)[1:] +
                          slider("layoutAlpha", "Transparency", 90, "Transparency", 0.2, 1, False)[1:] +
                          [button("layoutSave", "SaveButton", -120, 20, 200, 56, "Save",
                                  [call("SaveData", "#layoutEditor/UICoustmize")]),
                           button("layoutReset", "ResetButton", 120, 20, 200, 56, "Reset",
                                  [call("ResetData", "#layoutEditor/UICoustmize")])]}
    return {"id": "layoutPage", "name": "LayoutPage", "active": False,
            "components": [stretch()],
            "children": [editor]}


def screen():
    tabs = ["Controls", "Sound", "Graphics", "Layout", "Account"]
    header = [toggle("tab" + t, t + "Tab", -540 + i * 270, 300, t, "#tabs/ToggleGroup",
                     [call("OnHeaderBtnClick", argument="passed")]) for i, t in enumerate(tabs)]
    header[0]["components"][2]["fields"]["isOn"] = True
    controls = page("controlsPage", "ControlsPage",
                    slider("camera3rd", "Camera", 200, "Camera", 1, 100, True) +
                    slider("scope3x", "Scope3x", 140, "3x scope", 1, 100, True) +
                    slider("scope8x", "Scope8x", 80, "8x scope", 1, 100, True) +
                    slider("scopeRedDot", "RedDot", 20, "Red dot", 1, 100, True) +
                    slider("acceleration", "Acceleration", -40, "Acceleration", 0, 0.2, False) +
                    [toggle("autoShoot", "AutoShootToggle", -300, -110, "Auto shoot"),
                     button("resetSensitivity", "ResetSensitivityButton", 300, -110, 260, 56, "Reset",
                            [call("ResetAllCameraSensitivity")]),
                     {"id": "gyroContent", "name": "Gyro", "components": [rect(0, -210, 1100, 120)],
                      "children": [toggle("gyroEnable", "GyroToggle", -400, 0, "Gyro")] +
                                  slider("gyroSensitivity", "GyroSensitivity", 0, "Gyro", 0, 40, False)[1:]}],
                    active=True)
    sound = page("soundPage", "SoundPage", [toggle("music", "MusicToggle", -150, 100, "Music"),
                                            toggle("sfx", "SfxToggle", 150, 100, "Effects")])
    quality_names = ["Low", "Medium", "High"]
    fps_names = ["30 FPS", "45 FPS", "60 FPS"]
    graphics = page("graphicsPage", "GraphicsPage", [
        {"id": "qualityOptions", "name": "QualityOptions", "components": [rect(0, 60, 1100, 300)],
         "children": [{"id": "qualityGroup", "name": "Quality", "components": [rect(0, 80, 900, 60), {"type": "ToggleGroup"}],
                       "children": [toggle("quality" + str(i), name + "Quality", -300 + i * 300, 0, name, "#qualityGroup/ToggleGroup")
                                    for i, name in enumerate(quality_names)]},
                      {"id": "fpsGroup", "name": "FrameRate", "components": [rect(0, -20, 900, 60), {"type": "ToggleGroup"}],
                       "children": [toggle("fps" + str(i), name.replace(" ", ""), -300 + i * 300, 0, name, "#fpsGroup/ToggleGroup")
                                    for i, name in enumerate(fps_names)]}]},
        {"id": "shadowOptions", "name": "ShadowOptions", "components": [rect(0, -160, 600, 60)],
         "children": [toggle("shadows", "ShadowsToggle", 0, 0, "Shadows")]}])
    account = page("accountPage", "AccountPage", [
        button("logOut", "LogOutButton", -300, 180, 260, 56, "Log Out", [call("OnLogOut")]),
        button("deleteAccount", "DeleteAccountButton", 0, 180, 260, 56, "Delete Account", [call("OnDeleteAccount")]),
        button("changePassword", "ChangePasswordButton", 300, 180, 260, 56, "Change Password",
               [call("OpenChangePasswordPopup")]),
        button("connectEmail", "ConnectEmailButton", 300, 100, 260, 56, "Connect Email", [call("OpenConnectWithEmailPopup")]),
        button("reportBugBtn", "ReportBugButton", -300, 20, 260, 56, "Report Bug", [call("OnReportBug")]),
        button("feedbackBtn", "FeedbackButton", 0, 20, 260, 56, "Feedback", [call("OpenShareFeedBack")]),
        button("rateUs", "RateUsButton", 300, 20, 260, 56, "Rate Us", [call("RateUs")]),
        button("tutorial", "TutorialButton", -300, -60, 260, 56, "Tutorial", [call("PlayTutorial")]),
        text_node("appVersion", "Version", 0, -200, 600, 50, "")])
    report = form("reportBug", "ReportBugPopup", "Report a bug", [
        text_field("rbEmail", "Email", 0, 110, 640, "Your e-mail", "EmailAddress"),
        text_field("rbDescription", "Description", 0, 20, 640, "What went wrong?"),
        button("rbSend", "SubmitButton", 0, -160, 260, 60, "Send", [call("OnSubmitReportBug")])])
    feedback = form("feedbackForm", "FeedbackPopup", "Feedback", [
        text_field("sfName", "Name", 0, 130, 640, "Your name"),
        text_field("sfEmail", "Email", 0, 50, 640, "Your e-mail", "EmailAddress"),
        text_field("sfDescription", "Description", 0, -30, 640, "Your message"),
        button("sfSend", "SubmitButton", 0, -160, 260, 60, "Send", [call("OnShareFeedback")])])

    fields = {
        "popup": "#settingScreen/AnimCanvasGroupPopup",
        "HeaderToggles": ["#tab" + t + "/Toggle" for t in tabs],
        "ContentArea": ["#controlsPage", "#soundPage", "#graphicsPage", "#layoutPage", "#accountPage"],
        "showOnlyInHomeScene": ["#logOut", "#deleteAccount"],
        "changePasswordObject": "#changePassword", "connectToEmailObject": "#connectEmail",
        "TutorialButtonsObject": "#tutorial", "DisableQualityButtonsObject": "#qualityOptions",
        "ShadowsButtonsObject": "#shadowOptions", "gyroContent": "#gyroContent",
        "musicToggle": "#music/Toggle", "sfxToggle": "#sfx/Toggle", "autoShootToggle": "#autoShoot/Toggle",
        "ShadowsToggle": "#shadows/Toggle", "gyroEnableToggle": "#gyroEnable/Toggle",
        "QualityToggles": ["#quality" + str(i) + "/Toggle" for i in range(3)],
        "FPSToggles": ["#fps" + str(i) + "/Toggle" for i in range(3)],
        "camera3rdPerson": "#camera3rd/Slider", "gyroSensitivitySlider": "#gyroSensitivity/Slider",
        "cameraSpeedAcceleration": "#acceleration/Slider", "scope3xValue": "#scope3x/Slider",
        "scope8xValue": "#scope8x/Slider", "scopeRedDotValue": "#scopeRedDot/Slider",
        "camera3rdPersonText": "#camera3rdText/Label", "gyroSensitivityText": "#gyroSensitivityText/Label",
        "cameraSpeedAccelerationText": "#accelerationText/Label", "scope3xText": "#scope3xText/Label",
        "scope8xText": "#scope8xText/Label", "scopeRedDotText": "#scopeRedDotText/Label",
        "missionCameraState": "res:Camera/ThirdPersonCameraStates",
        "multiplayerCameraState": "res:Camera/ThirdPersonCameraStates",
        "reportBugPopup": "#reportBug/AnimCanvasGroupPopup", "RB_email": "#rbEmail/TextField",
        "RB_description": "#rbDescription/TextField", "sendFeedbackPopup": "#feedbackForm/AnimCanvasGroupPopup",
        "SF_name": "#sfName/TextField", "SF_email": "#sfEmail/TextField", "SF_description": "#sfDescription/TextField",
        "AppVersion": "#appVersion/Label", "uICoustmize": "#layoutEditor/UICoustmize",
    }
    root = {"id": "settingScreen", "name": "SettingScreen",
            "components": [stretch(), {"type": "Image", "fields": {"color": PANEL}}, {"type": "Group", "fields": {"alpha": 0}},
                           {"type": "Canvas", "fields": {"overrideSorting": True, "sortingOrder": 29000}},
                           {"type": "HitTester"}, {"type": "AnimCanvasGroupPopup", "fields": {"animTime": 0.2}},
                           {"type": "SettingScreen", "fields": fields}],
            "children": [text_node("settingsTitle", "Title", 0, 380, 600, 70, "Settings"),
                         {"id": "tabs", "name": "Tabs", "components": [rect(0, 0, 1200, 60), {"type": "ToggleGroup"}],
                          "children": header},
                         controls, sound, graphics, layout_page(), account,
                         button("settingsClose", "CloseButton", 560, 380, 80, 70, "X", [call("CloseSettingPopup")]),
                         report, feedback]}
    return {"format": "template/1", "root": root}


def main():
    path = os.path.join(HERE, "SettingScreen.template.json")
    with open(path, "w", encoding="utf-8") as out:
        json.dump(screen(), out, indent=1, ensure_ascii=False)
        out.write("\n")


if __name__ == "__main__":
    main()
