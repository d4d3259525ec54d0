#!/usr/bin/env python3
"""Writes the hub's reward popups (UI/RewardsPopups.template.json) with their pictures and the
level-up animator: the chest reveal, the daily rewards and deals, the level-up and welcome popups.

Run it again after changing it; the output is deterministic.
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
RESOURCES = os.path.dirname(HERE)
sys.path.insert(0, RESOURCES)
import make_resources as res  # noqa: E402
from make_hud_templates import label, rect, text_node  # noqa: E402

CHESTS = ["Common", "Uncommon", "Epic", "Legendary"]
CHEST_COLOURS = [[0.55, 0.6, 0.65, 1], [0.25, 0.75, 0.35, 1], [0.6, 0.3, 0.85, 1], [1, 0.7, 0.1, 1]]
CLIPS = {"drop": "res:Audio/UI/Swoosh", "open": "res:Audio/UI/Unlock", "duplicate": "res:Audio/UI/CounterCoin",
         "item": "res:Audio/UI/ItemOpen", "levelUp": "res:Audio/UI/LevelUp"}


def full_rect():
    return rect(0, 0, 0, 0, anchorMin=[0, 0], anchorMax=[1, 1])


def image(colour=None, sprite=None, **more):
    fields = {}
    if colour is not None:
        fields["color"] = colour
    if sprite is not None:
        fields["sprite"] = sprite
    fields.update(more)
    return {"type": "Image", "fields": fields}


def bind(target, kind, method, argument=None):
    binding = {"target": target, "type": kind, "method": method}
    if argument is not None:
        binding["argument"] = {"constant": argument}
    return binding


def button(node_id, name, x, y, w, h, text, clicks, active=True):
    node = {"id": node_id, "name": name,
            "components": [rect(x, y, w, h), image([0.15, 0.3, 0.5, 0.95]), {"type": "Button", "fields": {"onClick": clicks}}],
            "children": [text_node(node_id + "Text", "Text", 0, 0, w, h, text)]}
    if not active:
        node["active"] = False
    return node


def popup(node_id, name, order, children, backdrop="#0B0F14F0"):
    # Active and see-through while closed: the popup fades in on its own object and takes no
    # input until it has opened.
    return {"id": node_id, "name": name,
            "components": [full_rect(), image(backdrop), {"type": "Group", "fields": {"alpha": 0}},
                           {"type": "Canvas", "fields": {"overrideSorting": True, "sortingOrder": order}},
                           {"type": "HitTester"}, {"type": "AnimCanvasGroupPopup", "fields": {"animTime": 0.3}}],
            "children": children}


def row(node_id, name, y, w, h, spacing):
    return {"id": node_id, "name": name,
            "components": [rect(0, y, w, h),
                           {"type": "LinearLayoutGroup", "fields": {"spacing": spacing, "childAlignment": "MiddleCenter",
                                                                    "forceExpandWidth": False, "forceExpandHeight": False}}]}


def burst(node_id):
    return {"id": node_id, "name": "RevealBurst", "active": False,
            "components": [{"type": "Rect"},
                           {"type": "ParticleSystem", "fields": {"playOnAwake": True, "looping": False, "duration": 0.3,
                                                                 "rateOverTime": 40, "startLifetime": 0.6, "startSpeed": 3.0,
                                                                 "maxParticles": 30, "worldSpace": False}}]}


def reward_tile(node_id, coloured):
    fields = {"itemImage": "#%sImage/Image" % node_id, "itemNameLbl": "#%sName/Label" % node_id,
              "goldCoinImg": "res:Sprites/Rewards/GoldCoin", "spaceCoinImg": "res:Sprites/Rewards/SpaceCoin",
              "owned": "#%sOwned" % node_id}
    if coloured:
        fields.update({"chestColors": CHEST_COLOURS, "textBg": "#%sText/Image" % node_id, "mainBg": "#%s/Image" % node_id})
    return {"id": node_id, "name": "RewardItem", "active": False,
            "components": [rect(0, 0, 180, 220), image([0.2, 0.25, 0.3, 1]), {"type": "RewardItem", "fields": fields}],
            "children": [{"id": node_id + "Image", "name": "Picture", "components": [rect(0, 30, 120, 120), image()]},
                         {"id": node_id + "Text", "name": "TextBackground", "components": [rect(0, -70, 180, 50), image([0, 0, 0, 0.5])],
                          "children": [text_node(node_id + "Name", "Name", 0, 0, 180, 50, "")]},
                         {"id": node_id + "Owned", "name": "Owned", "active": False,
                          "components": [rect(60, 90, 60, 30), image([0.1, 0.6, 0.2, 1])],
                          "children": [text_node(node_id + "OwnedText", "Text", 0, 0, 60, 30, "Owned")]}]}


def chest_popup():
    fields = {"chestOpenPopup": "#chestPopup/AnimCanvasGroupPopup",
              "Chests": ["res:Chests/%s" % name for name in CHESTS],
              "chestContent": "#chestModel", "reward_ItemPrefab": "#chestTile/RewardItem", "reward_ItemContent": "#chestItems",
              "itemSpawnPoint": "#chestSpawn", "btnContinue": "#chestContinue",
              "chestOpenClip": CLIPS["open"], "chestDropClip": CLIPS["drop"], "duplicateItemClip": CLIPS["duplicate"],
              "chestClosed": ["res:Sprites/Rewards/%sClosed" % name for name in CHESTS],
              "chestOpen": ["res:Sprites/Rewards/%sOpen" % name for name in CHESTS]}
    chest = popup("chestPopup", "ChestOpenPopup", 95, [
        text_node("chestTitle", "Title", 0, 360, 900, 80, "Rewards"),
        {"id": "chestModel", "name": "ChestModel", "components": [rect(0, 140, 300, 300)]},
        {"id": "chestSpawn", "name": "ItemSpawnPoint", "components": [rect(0, 140, 10, 10)]},
        row("chestItems", "Items", -120, 1500, 240, 20),
        button("chestContinue", "ContinueButton", 0, -380, 300, 80, "Continue",
               [bind("#chestManager", "ChestManager", "CloseChestPopup")], active=False),
        reward_tile("chestTile", True)])
    return {"id": "chestManager", "name": "ChestManager", "components": [full_rect(), {"type": "ChestManager", "fields": fields}],
            "children": [chest]}


def daily_rewards():
    tiles = []
    for day in range(1, 8):
        i = "day%d" % day
        x = -690 + (day - 1) * 230
        tiles.append({"id": i, "name": "Day%d" % day,
                      "components": [rect(x, 0, 210, 300), image([0.3, 0.35, 0.4, 1],
                                                                  "res:Sprites/Rewards/Day7" if day == 7 else "res:Sprites/Rewards/TileNormal"),
                                     {"type": "Button", "fields": {"onClick": [bind("#" + i, "DailyRewardsItem", "claimDay", day)]}},
                                     {"type": "DailyRewardsItem", "fields": {
                                         "bgImage": "#%s/Image" % i, "selectedEffect": "#%sSelected" % i,
                                         "txtCollect": "#%sCollect/Label" % i, "claimed": "#%sClaimed" % i,
                                         "defaulColor": [1, 1, 1, 1], "claimedColor": [0.55, 0.55, 0.55, 1],
                                         "chestImage": "#%sChest/Image" % i, "button": "#%s/Button" % i}}],
                      "children": [text_node(i + "Title", "Title", 0, 120, 200, 40, "Day %d" % day),
                                   {"id": i + "Chest", "name": "Chest", "components": [rect(0, 10, 130, 130), image()]},
                                   text_node(i + "Collect", "Collect", 0, -100, 200, 50, "Day %d" % day),
                                   {"id": i + "Claimed", "name": "Claimed", "active": False,
                                    "components": [rect(0, 10, 150, 40), image([0.1, 0.6, 0.2, 1])],
                                    "children": [text_node(i + "ClaimedText", "Text", 0, 0, 150, 40, "Claimed")]},
                                   {"id": i + "Selected", "name": "SelectedEffect", "active": False,
                                    "components": [rect(0, -140, 200, 10), image([1, 0.85, 0.2, 1])]}]})
    body = popup("dailyRewards", "DailyRewardsPopup", 85, [
        text_node("dailyRewardsTitle", "Title", 0, 330, 900, 80, "Daily Rewards"),
        {"id": "dailyRewardsTiles", "name": "Tiles", "components": [rect(0, 20, 1620, 320)], "children": tiles},
        button("dailyRewardsClose", "CloseButton", 0, -330, 260, 80, "Close",
               [bind("#dailyRewardsManager", "DailyRewardsPopup", "ClosePopup")])])
    fields = {"dailyRewardsPopup": "#dailyRewards/AnimCanvasGroupPopup",
              "DailyRewardsItems": ["#day%d/DailyRewardsItem" % d for d in range(1, 8)],
              "normalImage": "res:Sprites/Rewards/TileNormal", "highlightImage": "res:Sprites/Rewards/TileHighlight"}
    return {"id": "dailyRewardsManager", "name": "DailyRewardsManager",
            "components": [full_rect(), {"type": "DailyRewardsPopup", "fields": fields}], "children": [body]}


DEALS = [("CommonDeal", 0, 1), ("UncommonDeal", 1, 2), ("EpicDeal", 2, 3), ("LegendaryDeal", 3, 5)]


def daily_deals():
    cards = []
    for n, (deal, chest, ads) in enumerate(DEALS):
        i = "deal%d" % n
        cards.append({"id": i, "name": deal,
                      "components": [rect(-525 + n * 350, 0, 320, 420), image(CHEST_COLOURS[chest]),
                                     {"type": "DailyDealsItem", "fields": {
                                         "id": deal, "chestType": chest, "adsCount": "#%sCount/Label" % i,
                                         "claimed": "#%sClaimed" % i, "AdsObject": "#%sWatch" % i,
                                         "chestImage": "#%sChest/Image" % i, "totalAdsCount": ads,
                                         "TimerObject": "#%sTimer" % i, "timerCount": "#%sTimerText/Label" % i,
                                         "timerFillImage": "#%sTimerFill/Image" % i}}],
                      "children": [text_node(i + "Title", "Title", 0, 170, 300, 50, CHESTS[chest] + " Chest"),
                                   {"id": i + "Chest", "name": "Chest",
                                    "components": [rect(0, 50, 160, 160), image(None, "res:Sprites/Rewards/%sClosed" % CHESTS[chest])]},
                                   text_node(i + "Count", "AdsCount", 0, -60, 300, 40, "0/%d" % ads),
                                   button(i + "Watch", "WatchAdButton", 0, -150, 260, 70, "Watch Ad",
                                          [bind("#" + i, "DailyDealsItem", "WatchAd")]),
                                   {"id": i + "Claimed", "name": "Claimed", "active": False,
                                    "components": [rect(0, -150, 260, 70), image([0.1, 0.6, 0.2, 1])],
                                    "children": [text_node(i + "ClaimedText", "Text", 0, 0, 260, 70, "Claimed")]},
                                   {"id": i + "Timer", "name": "Timer", "active": False,
                                    "components": [rect(0, -150, 260, 70)],
                                    "children": [{"id": i + "TimerFill", "name": "Fill",
                                                  "components": [rect(-100, 0, 60, 60),
                                                                 image([1, 1, 1, 0.8], None, type="Filled", fillMethod="Radial360")]},
                                                 text_node(i + "TimerText", "Seconds", 40, 0, 160, 60, "")]}]})
    body = popup("dailyDeals", "DailyDealsPopup", 84, [
        text_node("dailyDealsTitle", "Title", 0, 330, 900, 80, "Daily Deals"),
        {"id": "dailyDealsCards", "name": "Cards", "components": [rect(0, 0, 1400, 440)], "children": cards},
        button("dailyDealsClose", "CloseButton", 0, -330, 260, 80, "Close",
               [bind("#dailyDealsManager", "DailyDealsPopup", "ClosePopup")])])
    fields = {"dailyDealsItems": ["#deal%d/DailyDealsItem" % n for n in range(len(DEALS))], "popup": "#dailyDeals/AnimCanvasGroupPopup"}
    return {"id": "dailyDealsManager", "name": "DailyDealsManager",
            "components": [full_rect(), {"type": "DailyDealsPopup", "fields": fields}], "children": [body]}


def level_up():
    body = popup("levelUp", "LevelUpPopup", 90, [
        {"id": "levelUpBadge", "name": "Badge",
         "components": [rect(0, 220, 400, 200), {"type": "Animator", "fields": {"controller": "res:Animators/LevelUp"}}],
         "children": [text_node("levelUpOld", "OldLevel", -120, 0, 120, 100, "1"),
                      text_node("levelUpArrow", "Arrow", 0, 0, 80, 100, ">"),
                      text_node("levelUpNew", "NewLevel", 120, 0, 120, 100, "2")]},
        text_node("levelUpTitle", "Title", 0, 360, 900, 80, "Level Up!"),
        row("levelUpItems", "Items", -60, 1500, 240, 20),
        {"id": "levelUpEffects", "name": "Effects", "components": [full_rect()]},
        button("levelUpContinue", "ContinueButton", 0, -360, 300, 80, "Continue",
               [bind("#levelUpManager", "LevelUpPopupManager", "HideLevelUpPopup")], active=False),
        reward_tile("levelUpTile", False), burst("levelUpBurst")])
    fields = {"levelUpPopup": "#levelUp/AnimCanvasGroupPopup", "levelUpAnimator": "#levelUpBadge/Animator",
              "oldXpText": "#levelUpOld/Label", "currentXpText": "#levelUpNew/Label", "reward_ItemContent": "#levelUpItems",
              "reward_ItemPrefab": "#levelUpTile/RewardItem", "reward_itemRevelContent": "#levelUpEffects",
              "reward_itemRevalParticle": "#levelUpBurst", "popupOpenClip": CLIPS["levelUp"], "ItemOpenClip": CLIPS["item"],
              "btnContinue": "#levelUpContinue"}
    return {"id": "levelUpManager", "name": "LevelUpPopupManager",
            "components": [full_rect(), {"type": "LevelUpPopupManager", "fields": fields}], "children": [body]}


def welcome():
    body = popup("welcome", "WelcomeRewardsPopup", 88, [
        text_node("welcomeTitle", "Title", 0, 330, 900, 80, "Welcome, Commander!"),
        row("welcomeItems", "Items", 0, 1500, 240, 20),
        {"id": "welcomeEffects", "name": "Effects", "components": [full_rect()]},
        button("welcomeClose", "CloseButton", 0, -330, 260, 80, "Collect",
               [bind("#welcomeManager", "WelcomePopup", "ClosePopup")]),
        reward_tile("welcomeTile", False), burst("welcomeBurst")])
    fields = {"reward_ItemPrefab": "#welcomeTile/RewardItem", "reward_ItemContent": "#welcomeItems",
              "reward_itemRevelContent": "#welcomeEffects", "WelcomeRewardsPopup": "#welcome/AnimCanvasGroupPopup",
              "reward_itemRevalParticle": "#welcomeBurst", "ItemOpenClip": CLIPS["item"]}
    return {"id": "welcomeManager", "name": "WelcomePopup",
            "components": [full_rect(), {"type": "WelcomePopup", "fields": fields}], "children": [body]}


def suggestions():
    profile = popup("profileSuggestion", "UpdateProfileSuggestionPopup", 86, [
        {"id": "profileSuggestionPicture", "name": "Picture",
         "components": [rect(0, 150, 160, 160), image(), {"type": "ProfileImagePanel",
                                                          "fields": {"profileImage": "#profileSuggestionPicture/Image"}}]},
        text_node("profileSuggestionName", "Name", 0, 30, 800, 60, ""),
        text_node("profileSuggestionText", "Text", 0, -60, 1100, 100, "Make it yours: pick a name and a picture in your profile."),
        button("profileSuggestionClose", "LaterButton", 0, -220, 240, 80, "Later",
               [bind("#profileSuggestion", "AnimCanvasGroupPopup", "Close")])])
    email = popup("emailSuggestion", "ConnectEmailSuggestionPopup", 86, [
        text_node("emailSuggestionText", "Text", 0, 40, 1100, 160,
                  "Connect an e-mail address to keep your progress on every device."),
        button("emailSuggestionClose", "LaterButton", 0, -220, 240, 80, "Later",
               [bind("#emailSuggestion", "AnimCanvasGroupPopup", "Close")])])
    return [profile, email]


def pictures():
    for name in CHESTS:
        res.png("Sprites/Rewards/%sClosed" % name, 64)
        res.png("Sprites/Rewards/%sOpen" % name, 64)
    for name in ("GoldCoin", "SpaceCoin", "TileNormal", "TileHighlight", "Day7", "Rank1", "Rank2", "Rank3", "RankBg1",
                 "RankBg2", "RankBg3", "RankBg4", "Commander", "Arrow", "NewsNormal", "NewsRewards", "NewsFullScreen"):
        res.png("Sprites/Rewards/%s" % name, 32)
    res.asset("Animators/LevelUp", "AnimatorController", {
        "name": "LevelUp", "parameters": [],
        "layers": [{"name": "Base", "weight": 1, "defaultState": "Idle", "states": [
            {"name": "Idle", "length": 1.0, "loop": True},
            {"name": "LevelUp", "length": 2.0},
            {"name": "LevelUpRewards", "length": 1.0, "loop": True}]}]})


def news_popups():
    def news_popup(node_id, name, kind, fields, children, order):
        node = popup(node_id, name, order, children)
        fields = dict(fields, popup="#%s/AnimCanvasGroupPopup" % node_id, buttonLbl="#%sButtonText/Label" % node_id)
        node["components"].append({"type": kind, "fields": fields})
        return node

    def action_button(node_id, kind):
        return button(node_id + "Button", "ActionButton", 200, -300, 300, 80, "", [bind("#" + node_id, kind, "OnButtonClick")])

    def close_button(node_id, kind):
        return button(node_id + "Close", "CloseButton", 640, 360, 90, 90, "X", [bind("#" + node_id, kind, "ClosePopup")])

    normal = news_popup("newsNormal", "NewsPopupNormal", "NewsPopupNormal",
                        {"titleLbl": "#newsNormalTitle/Label", "bodyLbl": "#newsNormalBody/Label", "closeBtn": "#newsNormalClose"},
                        [text_node("newsNormalTitle", "Title", 0, 280, 1200, 80, ""),
                         text_node("newsNormalBody", "Body", 0, 40, 1200, 360, ""),
                         action_button("newsNormal", "NewsPopupNormal"), close_button("newsNormal", "NewsPopupNormal")], 86)
    reward = news_popup("newsReward", "NewsPopupReward", "NewsPopupReward",
                        {"titleLbl": "#newsRewardTitle/Label", "bodyLbl": "#newsRewardBody/Label",
                         "reward_ItemPrefab": "#newsRewardTile/RewardItem", "reward_ItemContent": "#newsRewardItems",
                         "reward_itemRevelContent": "#newsRewardEffects", "reward_itemRevalParticle": "#newsRewardBurst",
                         "ItemOpenClip": CLIPS["item"]},
                        [text_node("newsRewardTitle", "Title", 0, 320, 1200, 80, ""),
                         text_node("newsRewardBody", "Body", 0, 220, 1200, 120, ""),
                         row("newsRewardItems", "Items", -20, 1500, 240, 20),
                         {"id": "newsRewardEffects", "name": "Effects", "components": [full_rect()]},
                         action_button("newsReward", "NewsPopupReward"), reward_tile("newsRewardTile", False),
                         burst("newsRewardBurst")], 87)
    full = news_popup("newsFull", "NewsPopupFullScreen", "NewsPopupFullScreen",
                      {"image": "#newsFullImage/Image", "closeBtn": "#newsFullClose"},
                      [{"id": "newsFullImage", "name": "Picture", "components": [rect(0, 0, 1600, 900), image([1, 1, 1, 1])]},
                       action_button("newsFull", "NewsPopupFullScreen"), close_button("newsFull", "NewsPopupFullScreen")], 86)
    entry = {"id": "newsEntry", "name": "NewsItem", "active": False,
             "components": [rect(0, 0, 1100, 110), image([0.2, 0.25, 0.3, 1]), {"type": "Button", "fields": {"onClick": [
                 bind("#newsEntry", "NewsItem", "OnClickItem")]}},
                            {"type": "NewsItem", "fields": {"icon": "#newsEntryIcon/Image", "titleLbl": "#newsEntryTitle/Label",
                                                            "bodyLbl": "#newsEntryBody/Label"}}],
             "children": [{"id": "newsEntryIcon", "name": "Icon", "components": [rect(-490, 0, 90, 90), image()]},
                          text_node("newsEntryTitle", "Title", 60, 25, 900, 50, ""),
                          text_node("newsEntryBody", "Body", 60, -25, 900, 50, "")]}
    listing = popup("newsList", "NewsListPopup", 83, [
        text_node("newsListTitle", "Title", 0, 400, 900, 80, "News"),
        {"id": "newsListContent", "name": "List",
         "components": [rect(0, 0, 1100, 700), {"type": "LinearLayoutGroup", "fields": {"vertical": True, "spacing": 10,
                                                                                        "childAlignment": "UpperCenter"}}]},
        {"id": "newsListEmpty", "name": "NoMessagesHere", "components": [rect(0, 0, 800, 80), label("No messages here")]},
        button("newsListRefresh", "RefreshButton", 560, 400, 90, 90, "", [bind("#newsManager", "NewsManager", "ForceUpdateData")]),
        button("newsListClose", "BackButton", -760, 400, 200, 80, "Back", [bind("#newsManager", "NewsManager", "CloseNewsListPopup")]),
        entry])
    listing["children"][3]["children"].append({"id": "newsListRefreshIcon", "name": "Icon",
                                               "components": [rect(0, 0, 60, 60), image([1, 1, 1, 1])]})
    fields = {"listingPopup": "#newsList/AnimCanvasGroupPopup", "LP_Content": "#newsListContent", "newsItemPrefab": "#newsEntry/NewsItem",
              "LP_Camera": "#newsCamera", "LP_NewIconSprites": ["res:Sprites/Rewards/News%s" % t for t in NEWS_TYPES],
              "noMessagesHereObj": "#newsListEmpty", "LP_RefereshBtn": "#newsListRefresh/Button",
              "LP_RefereshIcon": "#newsListRefreshIcon",
              "newsPopups": ["#newsNormal/NewsPopupNormal", "#newsReward/NewsPopupReward", "#newsFull/NewsPopupFullScreen"]}
    return {"id": "newsManager", "name": "NewsManager",
            "components": [full_rect(), {"type": "Canvas", "fields": {"overrideSorting": True, "sortingOrder": 83}},
                           {"type": "HitTester"}, {"type": "NewsManager", "fields": fields}],
            "children": [{"id": "newsCamera", "name": "NewsCamera", "active": False, "components": []},
                         listing, normal, reward, full]}


NEWS_TYPES = ["Normal", "Rewards", "FullScreen"]


def board_row(node_id, kind, active=False):
    fields = {"bgImage": "#%s/Image" % node_id, "IconImage": "#%sIcon/Image" % node_id, "rankLbl": "#%sRank/Label" % node_id,
              "nameLbl": "#%sName/Label" % node_id, "scoreLbl": "#%sScore/Label" % node_id,
              "profileImagePanel": "#%sPicture/ProfileImagePanel" % node_id, "sparksParticles": ["#%sSparks" % node_id]}
    node = {"id": node_id, "name": kind,
            "components": [rect(0, 0, 1000, 66), image([0.2, 0.25, 0.3, 1]), {"type": kind, "fields": fields}],
            "children": [{"id": node_id + "Icon", "name": "RankIcon", "components": [rect(-440, 0, 56, 56), image()]},
                         text_node(node_id + "Rank", "Rank", -440, 0, 80, 56, ""),
                         {"id": node_id + "Picture", "name": "Picture",
                          "components": [rect(-340, 0, 56, 56), image(), {"type": "ProfileImagePanel",
                                                                          "fields": {"profileImage": "#%sPicture/Image" % node_id}}]},
                         text_node(node_id + "Name", "Name", -20, 0, 500, 56, ""),
                         text_node(node_id + "Score", "Score", 380, 0, 200, 56, ""),
                         {"id": node_id + "Sparks", "name": "Sparks", "active": False, "components": [rect(-440, 0, 70, 70)]}]}
    if not active:
        node["active"] = False
    return node


def winner_tile(node_id, with_title):
    fields = {"nameLbl": "#%sName/Label" % node_id, "scoreLbl": "#%sScore/Label" % node_id,
              "profileImagePanel": "#%sPicture/ProfileImagePanel" % node_id, "sparksParticles": []}
    children = [{"id": node_id + "Picture", "name": "Picture",
                 "components": [rect(0, 40, 80, 80), image(), {"type": "ProfileImagePanel",
                                                               "fields": {"profileImage": "#%sPicture/Image" % node_id}}]},
                text_node(node_id + "Name", "Name", 0, -20, 200, 40, ""),
                text_node(node_id + "Score", "Score", 0, -60, 200, 40, "")]
    if with_title:
        fields["titleLbl"] = "#%sTitle/Label" % node_id
        children.append(text_node(node_id + "Title", "Title", 0, 100, 200, 40, ""))
    return {"id": node_id, "name": "LeaderboardWinnerItem", "active": False,
            "components": [rect(0, 0, 220, 240), image([0.2, 0.25, 0.3, 1]), {"type": "LeaderboardWinnerItem", "fields": fields}],
            "children": children}


def list_view(node_id, y, h):
    return {"id": node_id, "name": "Scroller",
            "components": [rect(0, y, 1000, h), {"type": "ScrollView", "fields": {"content": "#%sContent/Rect" % node_id, "horizontal": False}},
                           {"type": "ListView", "fields": {"spacing": 4}}],
            "children": [{"id": node_id + "Content", "name": "Content", "components": [rect(0, 0, 1000, h)]}]}


def leaderboards():
    icons = ["res:Sprites/Rewards/Rank%d" % n for n in (1, 2, 3)]
    bgs = ["res:Sprites/Rewards/RankBg%d" % n for n in (1, 2, 3, 4)]
    games = popup("gamesWon", "LeaderboardPopup", 82, [
        text_node("gamesWonTitle", "Title", 0, 400, 900, 80, "Leaderboard"),
        list_view("gamesWonList", -40, 760),
        button("gamesWonClose", "BackButton", -760, 400, 200, 80, "Back",
               [bind("#gamesWonBoard", "LeaderboardPopup", "ClosePopup")]),
        board_row("gamesWonRow", "LeaderboardItem")])
    games_board = {"id": "gamesWonBoard", "name": "GamesWonBoard",
                   "components": [full_rect(), {"type": "LeaderboardPopup", "fields": {
                       "popup": "#gamesWon/AnimCanvasGroupPopup", "scroller": "#gamesWonList/ListView",
                       "LeaderboardItemPrefab": "#gamesWonRow", "itemBgs": bgs, "rankIcons": icons,
                       "cameraObject": "#gamesWonCamera"}}],
                   "children": [{"id": "gamesWonCamera", "name": "LeaderboardCamera", "active": False, "components": []}, games]}
    point_labels = {}
    rows = []
    for n, (mode, keys) in enumerate([("missionMode", ["EnemyKill", "Death", "CreatureKill", "Win", "Loss"]),
                                      ("deathMatch", ["EnemyKill", "Death", "Win", "Loss"]),
                                      ("mineralMode", ["EnemyKill", "Death", "MineralCollect", "Win", "Loss"])]):
        for k, key in enumerate(keys):
            node_id = "rule%s%s" % (mode, key)
            point_labels["%s%sLbl" % (mode, key)] = "#%s/Label" % node_id
            rows.append(text_node(node_id, mode + key, -400 + n * 400, 100 - k * 60, 300, 50, "00"))
    rules = popup("tournamentRules", "RuleInfoPopup", 84, [
        text_node("tournamentRulesText", "Rules", 0, 300, 1200, 160, ""),
        {"id": "tournamentPoints", "name": "Points", "components": [rect(0, -60, 1300, 400)], "children": rows},
        button("tournamentRulesClose", "CloseButton", 0, -380, 240, 80, "Close",
               [bind("#tournamentRules", "AnimCanvasGroupPopup", "Close")])])
    week_winner = {"id": "pastWeekWinner", "name": "WeekWinner", "active": False,
                   "components": [rect(0, 0, 220, 200), image([0.2, 0.25, 0.3, 1])],
                   "children": [text_node("pastWeekWinnerChild", "Week", 0, 70, 200, 40, ""),
                                {"id": "pastWeekWinnerPicture", "name": "Picture",
                                 "components": [rect(0, 10, 70, 70), image(), {"type": "ProfileImagePanel", "fields": {
                                     "profileImage": "#pastWeekWinnerPicture/Image"}}]},
                                text_node("pastWeekWinnerName", "Name", 0, -50, 200, 40, ""),
                                text_node("pastWeekWinnerPoints", "Points", 0, -85, 200, 30, "")]}
    past = {"id": "pastTournament", "name": "LeaderboardWinnerPopupItem", "active": False,
            "components": [rect(0, 0, 1200, 400), image([0.2, 0.25, 0.3, 1], "res:Sprites/Rewards/RankBg4"),
                           {"type": "LeaderboardWinnerPopupItem", "fields": {
                               "mainTitleLbl": "#pastTournamentTitle/Label", "timeLbl": "#pastTournamentTime/Label",
                               "closeBtn": "#pastTournamentClose", "expandBtn": "#pastTournamentExpand",
                               "mainBGImage": "#pastTournament/Image", "openBg": "res:Sprites/Rewards/RankBg1",
                               "closeBg": "res:Sprites/Rewards/RankBg4", "winnerContent": "#pastTournamentWinners",
                               "seasonWinnerPlayerNameLbl": "#pastTournamentWinnerName/Label",
                               "seasonWinnerPlayerProfile": "#pastTournamentWinnerPicture/ProfileImagePanel",
                               "weekTitleLbl": "#pastTournamentWeekTitle/Label", "weekWinnerContent": "#pastTournamentWeeks",
                               "weekWinnerPrefab": "#pastWeekWinner"}}],
            "children": [text_node("pastTournamentTitle", "Title", -300, 160, 500, 50, ""),
                         text_node("pastTournamentTime", "Time", 300, 160, 500, 50, ""),
                         button("pastTournamentExpand", "ExpandButton", 540, 160, 80, 60, "+",
                                [bind("#pastTournament", "LeaderboardWinnerPopupItem", "Open")]),
                         button("pastTournamentClose", "CloseButton", 540, 160, 80, 60, "-",
                                [bind("#pastTournament", "LeaderboardWinnerPopupItem", "Close")], active=False),
                         {"id": "pastTournamentWinners", "name": "Winners", "components": [rect(0, -40, 1200, 320)],
                          "children": [text_node("pastTournamentWinnerName", "SeasonWinner", -450, 80, 250, 50, ""),
                                       {"id": "pastTournamentWinnerPicture", "name": "SeasonWinnerPicture",
                                        "components": [rect(-450, 0, 90, 90), image(), {"type": "ProfileImagePanel", "fields": {
                                            "profileImage": "#pastTournamentWinnerPicture/Image"}}]},
                                       text_node("pastTournamentWeekTitle", "WeekTitle", 150, 120, 800, 50, ""),
                                       row("pastTournamentWeeks", "Weeks", -20, 900, 220, 10), week_winner]}]}
    winners = popup("tournamentWinners", "WinnerPopup", 85, [
        text_node("tournamentWinnersTitle", "Title", 0, 420, 900, 80, "Past Winners"),
        {"id": "tournamentWinnersList", "name": "List",
         "components": [rect(0, -20, 1200, 760), {"type": "LinearLayoutGroup", "fields": {"vertical": True, "spacing": 10,
                                                                                          "childAlignment": "UpperCenter"}}]},
        button("tournamentWinnersClose", "CloseButton", -760, 420, 200, 80, "Back",
               [bind("#tournamentWinners", "AnimCanvasGroupPopup", "Close")]), past])
    tournament = popup("tournament", "LeaderboardPopupTournament", 82, [
        text_node("tournamentTitle", "Title", -300, 420, 700, 70, ""),
        text_node("tournamentLeft", "RemainingTime", 300, 420, 500, 70, ""),
        list_view("tournamentList", 60, 520),
        board_row("tournamentOwn", "LeaderboardItemTournament", active=True),
        text_node("tournamentMonthTitle", "LastMonthTitle", -640, -260, 400, 50, ""),
        row("tournamentMonth", "LastMonthWinners", -380, 300, 240, 10),
        text_node("tournamentWeeksTitle", "LastWeeksTitle", 200, -260, 800, 50, ""),
        row("tournamentWeeks", "LastWeeksWinners", -380, 1000, 240, 10),
        {"id": "tournamentMonthReward", "name": "MonthRewards", "components": [rect(-760, 100, 200, 200), image([1, 1, 1, 1])]},
        {"id": "tournamentWeekReward", "name": "WeekRewards", "components": [rect(760, 100, 200, 200), image([1, 1, 1, 1])]},
        button("tournamentInfo", "InfoButton", 760, 420, 90, 80, "i",
               [bind("#tournamentBoard", "LeaderboardPopupTournament", "OpenRulesInfo")]),
        button("tournamentPast", "WinnersButton", 600, 420, 200, 80, "Winners",
               [bind("#tournamentBoard", "LeaderboardPopupTournament", "OpenWinnerPopup")]),
        button("tournamentClose", "BackButton", -760, 420, 200, 80, "Back",
               [bind("#tournamentBoard", "LeaderboardPopupTournament", "ClosePopup")]),
        board_row("tournamentRow", "LeaderboardItemTournament"),
        winner_tile("tournamentMonthTile", False), winner_tile("tournamentWeekTile", True), rules, winners])
    # The own row sits below the list.
    tournament["children"][3]["components"][0] = rect(0, -230, 1000, 66)
    fields = {"popup": "#tournament/AnimCanvasGroupPopup", "scroller": "#tournamentList/ListView", "LeaderboardItemPrefab": "#tournamentRow",
              "YourRankObject": "#tournamentOwn/LeaderboardItemTournament",
              "MonthWinnerItemPrefab": "#tournamentMonthTile/LeaderboardWinnerItem",
              "WeekWinnrtItemPrefab": "#tournamentWeekTile/LeaderboardWinnerItem", "RemainingTime": "#tournamentLeft/Label",
              "CurrentLeaderboardTitle": "#tournamentTitle/Label", "LastMonthTitle": "#tournamentMonthTitle/Label",
              "LastWeeksTitle": "#tournamentWeeksTitle/Label", "LastMonthWinnerContent": "#tournamentMonth",
              "LastWeeksWinnerContent": "#tournamentWeeks", "MonthRewardsImage": "#tournamentMonthReward/Image",
              "WeekRewardsImage": "#tournamentWeekReward/Image", "itemBgs": bgs, "RankIcons": icons,
              "ruleInfoPopup": "#tournamentRules/AnimCanvasGroupPopup", "infoText": "#tournamentRulesText/Label",
              "winnerPopup": "#tournamentWinners/AnimCanvasGroupPopup", "WP_content": "#tournamentWinnersList",
              "WP_item": "#pastTournament/LeaderboardWinnerPopupItem"}
    fields.update(point_labels)
    tournament_board = {"id": "tournamentBoard", "name": "TournamentBoard",
                        "components": [full_rect(), {"type": "LeaderboardPopupTournament", "fields": fields}],
                        "children": [tournament]}
    return {"id": "leaderboardsCanvas", "name": "LeaderboardsCanvas",
            "components": [full_rect(), {"type": "Canvas", "fields": {"overrideSorting": True, "sortingOrder": 82}},
                           {"type": "HitTester"}],
            "children": [games_board, tournament_board]}


def tutorial_popups():
    overlay = popup("tutorialOverlay", "OverlayPopup", 120, [], backdrop="#000000B0")
    # A band at the top of the screen: the buttons a tour points at stay uncovered.
    commander = popup("tutorialCommander", "CommanderPopup", 121, [
        {"id": "tutorialCommanderFace", "name": "Commander", "components": [rect(-620, 0, 240, 300),
                                                                             image([0.4, 0.45, 0.5, 1], "res:Sprites/Rewards/Commander")]},
        text_node("tutorialMessage", "Message", 80, 20, 1000, 220, ""),
        button("tutorialContinue", "ContinueButton", 560, -110, 240, 70, "Continue",
               [bind("#tutorialManager", "HomeSceneTutorialManager", "NextStepTutorial")], active=False)],
        backdrop="#101820E0")
    commander["components"][0] = rect(0, 250, 1600, 320)
    skip = button("tutorialSkip", "SkipButton", 820, 470, 200, 70, "Skip",
                  [bind("#tutorialManager", "HomeSceneTutorialManager", "SkipTutorial", True)], active=False)
    skip["components"] += [{"type": "Canvas", "fields": {"overrideSorting": True, "sortingOrder": 122}}, {"type": "HitTester"}]
    arrow = {"id": "tutorialArrow", "name": "Arrow", "active": False,
             "components": [rect(0, 0, 80, 80), image([1, 0.85, 0.2, 1], "res:Sprites/Rewards/Arrow")]}
    return [overlay, commander, skip, arrow]


def main():
    pictures()
    root = {"id": "rewardsCanvas", "name": "RewardsCanvas",
            "components": [full_rect(), {"type": "Canvas", "fields": {"overrideSorting": True, "sortingOrder": 80}},
                           {"type": "HitTester"}],
            "children": [daily_deals(), daily_rewards(), welcome(), level_up(), chest_popup()] + suggestions()}
    res.template("UI/RewardsPopups", root)
    res.template("UI/NewsPopups", news_popups())
    res.template("UI/Leaderboards", leaderboards())
    stale = os.path.join(HERE, "HomeTutorial.template.json")
    if os.path.exists(stale):
        os.remove(stale)


# ---- the hub scene's share ------------------------------------------------------------------

SCENE = os.path.join(os.path.dirname(RESOURCES), "scenes", "HomeScene.scene.json")
MAIN_BUTTONS = [("dailyRewardsButton", "DailyRewardsButton", -760, 0, "Rewards", "rewards:dailyRewardsManager", "DailyRewardsPopup",
                 "OpenPopup"),
                ("dailyDealsButton", "DailyDealsButton", -760, -100, "Deals", "rewards:dailyDealsManager", "DailyDealsPopup",
                 "OpenPopup"),
                ("newsButton", "NewsButton", 760, 200, "News", "news", "NewsManager", "OpenNewsListPopup"),
                ("leaderboardButton", "LeaderboardButton", 760, 100, "Leaderboard", "leaderboards:gamesWonBoard",
                 "LeaderboardPopup", "ShowPopup"),
                ("tournamentButton", "TournamentButton", 760, 0, "Tournament", "leaderboards:tournamentBoard",
                 "LeaderboardPopupTournament", "ShowPopup")]
CONTROLLER_FIELDS = {"dailyRewardsPopup": "#rewards:dailyRewardsManager/DailyRewardsPopup",
                     "dailyDealsPopup": "#rewards:dailyDealsManager/DailyDealsPopup",
                     "levelUpPopupManager": "#rewards:levelUpManager/LevelUpPopupManager",
                     "homeSceneTutorialManager": "#tutorialManager/HomeSceneTutorialManager",
                     "updateProfileSuggestionPopup": "#rewards:profileSuggestion/AnimCanvasGroupPopup",
                     "UPSP_profilePanel": "#rewards:profileSuggestionPicture/ProfileImagePanel",
                     "UPSP_playerName": "#rewards:profileSuggestionName/Label",
                     "connectEmailSuggestionPopup": "#rewards:emailSuggestion/AnimCanvasGroupPopup"}
CLOSE_COMMANDER = [bind("#tutorialCommander", "AnimCanvasGroupPopup", "Close")]


def commander(message, last=False):
    step = {"isShowCommanderPopup": True, "message": message, "messageClip": "res:Audio/UI/Swoosh"}
    if last:
        step["onEnd"] = CLOSE_COMMANDER
    return step


def focus(target, angle=90, offset=(0, 90), last=False):
    step = {"focusObjects": ["#" + target], "arrowAngle": angle, "arrowOffset": list(offset), "startDelay": 0.2}
    if last:
        step["onEnd"] = CLOSE_COMMANDER
    return step


def tutorial_manager():
    fields = {
        "firstTutorialSteps": [commander("Welcome to the <b>Command Center</b>, Commander!<br>Your squad is waiting."),
                               focus("missionsButton"),
                               commander("Pick a mission on the map and press <b>Start</b>.", last=True)],
        "multiplayerUnlockSteps": [commander("<b>Online</b> battles are open now: fight real squads."),
                                   focus("onlineButton", last=True)],
        "GunSkinsEquipSteps": [commander("Weapon skins are unlocked: make your guns your own."),
                               focus("loadoutButton", angle=0, offset=(150, 0), last=True)],
        "ClothesEquipSteps": [commander("New gear fits your agent: try it on."),
                              focus("agentsButton", angle=0, offset=(150, 0), last=True)],
        "CharecterUnlockSteps": [commander("A new agent joined your squad."),
                                 focus("agentsButton", angle=0, offset=(150, 0), last=True)],
        "overlayPopup": "#tutorialOverlay/AnimCanvasGroupPopup", "CommanderPopup": "#tutorialCommander/AnimCanvasGroupPopup",
        "messageLblLeft": "#tutorialMessage/Label", "continueBtn": "#tutorialContinue/Button",
        "skipBtn": "#tutorialSkip/Button", "ArrowObject": "#tutorialArrow",
        "storyAudioSource": "#tutorialManager/SoundSource", "enableSkipBtn": True}
    return {"id": "tutorialManager", "name": "HomeSceneTutorialManager",
            "components": [{"type": "SoundSource", "fields": {"loop": False}},
                           {"type": "HomeSceneTutorialManager", "fields": fields}]}


def main_button(node_id, name, x, y, text, target, kind, method):
    node = button(node_id, name, x, y, 220, 80, text, [bind("#" + target, kind, method)])
    node["components"][1] = image("#2F5F8FFF")
    node["children"][0]["components"][0] = {"type": "Rect", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}}
    return node


def patch_scene():
    """Adds the rewards, news, leaderboards and tours to the hub scene; running it again changes nothing."""
    with open(SCENE, encoding="utf-8") as f:
        scene = json.load(f)
    objects = scene["objects"]
    controller = next(o for o in objects if o.get("id") == "controller")
    controller["components"][0]["fields"].update(CONTROLLER_FIELDS)
    ui = next(o for o in objects if o.get("id") == "ui")
    panel = next(c for c in ui["children"] if c.get("id") == "mainPanel")
    ids = {c.get("id") for c in panel["children"]}
    for spec in MAIN_BUTTONS:
        if spec[0] not in ids:
            panel["children"].append(main_button(*spec))
    mine = {"rewards": {"id": "rewards", "template": "UI/RewardsPopups"},
            "news": {"id": "news", "template": "UI/NewsPopups"},
            "leaderboards": {"id": "leaderboards", "template": "UI/Leaderboards"},
            # The tour's screens bind to their manager, which points at the hub's own buttons.
            "tutorialCanvas": {"id": "tutorialCanvas", "name": "TutorialCanvas",
                               "components": [full_rect(), {"type": "Canvas", "fields": {"overrideSorting": True,
                                                                                         "sortingOrder": 120}},
                                              {"type": "HitTester"}],
                               "children": tutorial_popups()},
            "tutorialManager": tutorial_manager()}
    scene["objects"] = [o for o in objects if o.get("id") not in mine and o.get("id") != "tutorial"] + list(mine.values())
    with open(SCENE, "w", encoding="utf-8") as out:
        out.write(json.dumps(scene, indent=1) + "\n")


def welcome_reward():
    res.write_json("WelcomeReward.json", {
        "Type": 1, "Title": "Welcome, Commander!", "Body": "Your starter kit is ready: an agent, his gear and some gold.",
        "Extra": {"IsShowCloseButton": True, "Button": {"Type": 0, "Label": "Collect"},
                  "Rewards": {"Assets": ["Male_0", "Shirt_0", "Pant_0", "Head_1"], "GoldCoins": "100"}}})


if __name__ == "__main__":
    main()
    welcome_reward()
    patch_scene()
