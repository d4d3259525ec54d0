#!/usr/bin/env python3
"""Writes UI/SocialScreens.template.json: the hub's friends panel, chat window, chat button and
ticker, and the custom room listing, join-by-code, creation, lobby and score board popups, with
every field their components read. Run it from anywhere; it writes relative to itself and gives
the same bytes every time. Standard library only."""

import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))


VERTICAL = {"type": "LinearLayoutGroup", "fields": {"vertical": True, "spacing": 4, "childAlignment": "UpperCenter"}}
HORIZONTAL = {"type": "LinearLayoutGroup", "fields": {"vertical": False, "spacing": 8, "childAlignment": "MiddleCenter"}}


def rect(pos=(0, 0), size=(100, 40), full=False):
    if full:
        return {"type": "Rect", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}}
    return {"type": "Rect", "fields": {"anchoredPosition": list(pos), "sizeDelta": list(size)}}


def obj(oid, name, comps=(), children=(), active=True):
    o = {"id": oid, "name": name, "components": list(comps)}
    if children:
        o["children"] = list(children)
    if not active:
        o["active"] = False
    return o


def label(oid, name, text="", pos=(0, 0), size=(300, 40)):
    return obj(oid, name, [rect(pos, size), {"type": "Label", "fields": {"text": text, "alignment": "MiddleCenter", "hitTarget": False}}])


def call(target, kind, method, constant=None):
    binding = {"target": "#" + target, "type": kind, "method": method}
    if constant is not None:
        binding["argument"] = {"constant": constant}
    return binding


def button(oid, name, text, onclick, pos=(0, 0), size=(200, 60)):
    return obj(oid, name, [rect(pos, size), {"type": "Image", "fields": {"color": [0.2, 0.4, 0.8, 1]}},
                           {"type": "Button", "fields": {"onClick": onclick}}],
               [label(oid + "Text", "Text", text, size=size)])


def field(oid, name, pos=(0, 0), size=(400, 60), limit=64):
    return obj(oid, name, [rect(pos, size), {"type": "Image"}, {"type": "TextField", "fields": {"characterLimit": limit}}])


def toggle(oid, name, text, pos=(0, 0), group=None, on=False):
    fields = {"isOn": on}
    if group:
        fields["group"] = "#" + group + "/ToggleGroup"
    return obj(oid, name, [rect(pos, (200, 50)), {"type": "Image"}, {"type": "Toggle", "fields": fields}],
               [label(oid + "Text", "Text", text, size=(200, 50))])


def popup(oid, name, extra, children):
    """A full-screen panel that fades in and out and takes the touches while it shows."""
    return obj(oid, name, [rect(full=True), {"type": "Image", "fields": {"color": "#101820F0"}},
                           {"type": "Group", "fields": {"alpha": 0}}, {"type": "AnimCanvasGroupPopup", "fields": {"animTime": 0.2}}]
               + extra, children)


def anim(oid):
    return "#" + oid + "/AnimCanvasGroupPopup"


def profile(oid):
    return obj(oid, "Avatar", [rect((0, 0), (60, 60)), {"type": "Image"}, {"type": "ProfileImagePanel",
                                                                            "fields": {"profileImage": "#" + oid + "/Image"}}])


# ---- friends --------------------------------------------------------------------------------

def friend_rows():
    rows = []
    rows.append(obj("friendRow", "FriendRow", [rect((0, 0), (600, 80)), {"type": "FriendListItem", "fields": {
        "isFullListItem": True, "nameLbl": "#friendRowName/Label", "profileImagePanel": "#friendRowAvatar/ProfileImagePanel",
        "statusDot": "#friendRowDot/Image", "playerLevelLbl": "#friendRowState/Label", "inviteBtn": "#friendRowInvite/Button"}}],
        [profile("friendRowAvatar"), label("friendRowName", "Name", pos=(-100, 0)),
         obj("friendRowDot", "Dot", [rect((-280, 0), (16, 16)), {"type": "Image"}]),
         label("friendRowState", "State", pos=(100, 0), size=(160, 40)),
         button("friendRowInvite", "InviteButton", "Invite", [call("friendRow", "FriendListItem", "OnInviteBtn")], pos=(240, 0), size=(120, 50))]))
    rows.append(obj("friendSmallRow", "FriendSmallRow", [rect((0, 0), (300, 60)), {"type": "FriendListItem", "fields": {
        "isFullListItem": False, "nameLbl": "#friendSmallName/Label", "profileImagePanel": "#friendSmallAvatar/ProfileImagePanel",
        "statusDot": "#friendSmallDot/Image"}}],
        [profile("friendSmallAvatar"), label("friendSmallName", "Name", pos=(60, 0), size=(200, 40)),
         obj("friendSmallDot", "Dot", [rect((-140, 0), (16, 16)), {"type": "Image"}])]))
    rows.append(obj("requestRow", "RequestRow", [rect((0, 0), (600, 80)), {"type": "FriendRequestItem", "fields": {
        "nameLbl": "#requestRowName/Label", "profileImagePanel": "#requestRowAvatar/ProfileImagePanel",
        "acceptBtn": "#requestRowAccept/Button", "declainBtn": "#requestRowDecline/Button"}}],
        [profile("requestRowAvatar"), label("requestRowName", "Name", pos=(-100, 0)),
         button("requestRowAccept", "AcceptButton", "Accept", [call("requestRow", "FriendRequestItem", "OnAcceptBtn")], pos=(150, 0), size=(120, 50)),
         button("requestRowDecline", "DeclineButton", "Decline", [call("requestRow", "FriendRequestItem", "OnDeclainBtn")], pos=(280, 0), size=(120, 50))]))
    rows.append(obj("inviteRow", "InvitationRow", [rect((0, 0), (600, 80)), {"type": "FriendInviteItem", "fields": {
        "nameLbl": "#inviteRowName/Label", "profileImagePanel": "#inviteRowAvatar/ProfileImagePanel", "statusDot": "#inviteRowDot/Image"}}],
        [profile("inviteRowAvatar"), label("inviteRowName", "Name", pos=(-100, 0)),
         obj("inviteRowDot", "Dot", [rect((-280, 0), (16, 16)), {"type": "Image"}]),
         button("inviteRowAccept", "AcceptButton", "Join", [call("inviteRow", "FriendInviteItem", "OnAcceptBtn")], pos=(150, 0), size=(120, 50)),
         button("inviteRowDecline", "DeclineButton", "Decline", [call("inviteRow", "FriendInviteItem", "OnDeclainBtn")], pos=(280, 0), size=(120, 50))]))
    rows.append(obj("foundRow", "FoundRow", [rect((0, 0), (600, 80)), {"type": "FindFriendItem", "fields": {
        "nameLbl": "#foundRowName/Label", "profileImagePanel": "#foundRowAvatar/ProfileImagePanel",
        "statusLbl": "#foundRowStatus/Label", "requestSendBtn": "#foundRowSend/Button"}}],
        [profile("foundRowAvatar"), label("foundRowName", "Name", pos=(-100, 0)),
         label("foundRowStatus", "Status", pos=(120, 0), size=(200, 40)),
         button("foundRowSend", "RequestButton", "Add Friend", [call("foundRow", "FindFriendItem", "OnRequestSendBtn")], pos=(240, 0), size=(160, 50))]))
    return rows


def friends():
    fields = {
        "fullListPopup": anim("friendList"), "refreshBtn": "#friendRefresh/Button", "refreshIcon": "#friendRefreshText",
        "popupMessageLbl": "#friendMessage/Label", "messageCountObject": "#friendBadge", "messageCountLbl": "#friendBadgeText/Label",
        "messageCountIcon": "#friendBadge", "friendListContent": "#friendFullRows", "friendListPrefab": "#friendRow",
        "friendListSmallContent": "#friendSmallRows", "friendListSmallPrefab": "#friendSmallRow",
        "invitaionListContent": "#friendInvitations", "inviteItemPrefab": "#inviteRow",
        "friendRequestContent": "#friendRequests", "friendRequestPrefab": "#requestRow",
        "findFriendContent": "#friendFound", "findFriendPrefab": "#foundRow", "findFriendInput": "#friendSearch/TextField",
        "findFriendBtn": "#friendSearchButton/Button", "findFriendIcon": "#friendSearchButtonText",
    }
    panel = popup("friendList", "FriendList", [], [
        label("friendTitle", "Title", "Friends", pos=(0, 320)),
        button("friendRefresh", "RefreshButton", "Refresh", [call("friends", "FriendsListUIManager", "RefreshFriendList")], pos=(400, 320), size=(160, 50)),
        field("friendSearch", "SearchInput", pos=(-120, 250)),
        button("friendSearchButton", "SearchButton", "Search", [call("friends", "FriendsListUIManager", "OnFindFriend")], pos=(200, 250), size=(160, 50)),
        button("friendSearchClose", "SearchCloseButton", "X", [call("friends", "FriendsListUIManager", "HideFindFriend")], pos=(320, 250), size=(60, 50)),
        label("friendMessage", "Message", pos=(0, 190)),
        obj("friendInvitations", "Invitations", [rect((0, 120), (600, 100)), VERTICAL], active=False),
        obj("friendRequests", "Requests", [rect((0, 20), (600, 100)), VERTICAL], active=False),
        obj("friendFullRows", "FullList", [rect((0, -150), (600, 300)), VERTICAL],
            [label("friendFullHeader", "Header", "All Friends", size=(600, 40))]),
        obj("friendFound", "Found", [rect((0, -50), (600, 400)), VERTICAL], active=False),
        button("friendListClose", "CloseButton", "Close", [call("friends", "FriendsListUIManager", "CloseFriendList")], pos=(0, -330)),
    ])
    small = obj("friendSmallRows", "ShortList", [rect((-600, 0), (300, 300)), VERTICAL],
                [label("friendSmallHeader", "Header", "Friends", size=(300, 40)),
                 button("friendOpen", "OpenButton", "All Friends", [call("friends", "FriendsListUIManager", "OpenFriendList")], size=(300, 50))])
    badge = obj("friendBadge", "Badge", [rect((-480, 160), (60, 40)), {"type": "Image", "fields": {"color": [0.9, 0.2, 0.2, 1]}}],
                [label("friendBadgeText", "Count", "00", size=(60, 40))], active=False)
    # The rows' templates, kept out of sight; the lists copy them.
    templates = obj("friendTemplates", "RowTemplates", [rect((0, 0), (600, 80))], friend_rows(), active=False)
    return obj("friends", "Friends", [rect(full=True), {"type": "FriendsListUIManager", "fields": fields}], [small, badge, panel, templates])


# ---- chat -----------------------------------------------------------------------------------

def chat_cell():
    def side(prefix, x):
        return obj(prefix, prefix.capitalize(), [rect((x, 0), (560, 80))], [
            profile(prefix + "Avatar"),
            label(prefix + "Name", "Name", pos=(0, 30), size=(400, 30)),
            obj(prefix + "Bubble", "Bubble", [rect((0, -10), (400, 50)), {"type": "Image"}]),
            label(prefix + "Message", "Message", pos=(0, -10), size=(400, 50)),
            button(prefix + "Join", "JoinButton", "Join", [call("chatCell", "ChatMessageItem", "OnJoinRoom")], pos=(240, -10), size=(100, 40)),
        ])
    fields = {}
    for prefix in ("right", "left"):
        fields.update({prefix + "Root": "#" + prefix, prefix + "JoinBtn": "#" + prefix + "Join/Button",
                       prefix + "CalloutBg": "#" + prefix + "Bubble/Rect", prefix + "NameLbl": "#" + prefix + "Name/Label",
                       prefix + "MessageLbl": "#" + prefix + "Message/Label",
                       prefix + "ProfileImagePanel": "#" + prefix + "Avatar/ProfileImagePanel"})
    fields.update({"mainheighOffset": 50, "calloutBgWidthOffset": 30})
    return obj("chatCell", "ChatCell", [rect((0, 0), (600, 80)), {"type": "ChatMessageItem", "fields": fields}],
               [side("right", 20), side("left", -20)], active=False)


def chat():
    def view(oid, name):
        return obj(oid, name, [rect((0, 0), (640, 480)), {"type": "Group"}, {"type": "AnimCanvasGroupPopup", "fields": {"animTime": 0.1}},
                               {"type": "ListView"}, {"type": "ChatViewManager", "fields": {"scroller": "#" + oid + "/ListView", "cellTemplate": "#chatCell"}}])
    window = popup("chatWindow", "ChatWindow", [], [
        obj("chatTabs", "Tabs", [rect((0, 300), (420, 60)), {"type": "ToggleGroup"}], [
            toggle("chatGlobalTab", "GlobalTab", "Global", pos=(-110, 0), group="chatTabs", on=True),
            toggle("chatPartyTab", "PartyTab", "Party", pos=(110, 0), group="chatTabs"),
        ]),
        view("chatGlobalView", "GlobalView"), view("chatPartyView", "PartyView"),
        field("chatInput", "Input", pos=(-80, -300), limit=200),
        button("chatSend", "SendButton", "Send", [call("chat", "ChatPopup", "SendChatMessage")], pos=(240, -300), size=(120, 60)),
        button("chatClose", "CloseButton", "Close", [call("chat", "ChatPopup", "ClosePopup")], pos=(400, 300), size=(120, 50)),
        chat_cell(),
    ])
    fields = {"popup": anim("chatWindow"), "globalChatToggle": "#chatGlobalTab/Toggle", "partyChatToggle": "#chatPartyTab/Toggle",
              "globalChatView": "#chatGlobalView/ChatViewManager", "partyChatView": "#chatPartyView/ChatViewManager",
              "sendMessageInput": "#chatInput/TextField"}
    chat_button = obj("chatButton", "ChatButton", [rect((560, -300), (120, 60)), {"type": "Image"},
                                                   {"type": "Button", "fields": {"onClick": [call("chatButton", "ChatButton", "OpenGlobalChatPopup")]}},
                                                   {"type": "ChatButton"}], [label("chatButtonText", "Text", "Chat", size=(120, 60))])
    ticker = obj("lastChat", "LastChat", [rect((0, -420), (700, 50)), {"type": "LastChatMessageDisplay", "fields": {
        "uiObject": "#lastChatLine", "chatTypeLbl": "#lastChatType/Label", "chatMessageLbl": "#lastChatText/Label",
        "roomIconObject": "#lastChatRoomIcon"}}], [
        obj("lastChatLine", "Line", [rect((0, 0), (700, 50)), {"type": "Image"},
                                     {"type": "Button", "fields": {"onClick": [call("lastChat", "LastChatMessageDisplay", "OpenChat")]}}], [
            label("lastChatType", "Type", pos=(-280, 0), size=(140, 50)),
            label("lastChatText", "Text", pos=(70, 0), size=(560, 50)),
            obj("lastChatRoomIcon", "RoomIcon", [rect((330, 0), (40, 40)), {"type": "Image"}]),
        ], active=False)])
    return obj("chat", "Chat", [rect(full=True), {"type": "ChatPopup", "fields": fields}], [chat_button, ticker, window])


# ---- custom rooms ---------------------------------------------------------------------------

def room_row():
    return obj("roomRow", "RoomRow", [rect((0, 0), (900, 170)), {"type": "Image"}, {"type": "CustomRoomItem", "fields": {
        "mapImage": "#roomRowMap/Image", "gameModeLbl": "#roomRowMode/Label", "roomNameLbl": "#roomRowName/Label",
        "creatorNameLbl": "#roomRowCreator/Label", "romeCodeLbl": "#roomRowCode/Label", "roomStatusLbl": "#roomRowStatus/Label",
        "joinRoomBtn": "#roomRowJoin/Button", "showScoreBtn": "#roomRowScore/Button", "deleteBtn": "#roomRowDelete/Button"}}], [
        obj("roomRowMap", "Map", [rect((-380, 0), (120, 120)), {"type": "Image"}]),
        label("roomRowName", "Name", pos=(-120, 50)), label("roomRowMode", "Mode", pos=(-120, 10)),
        label("roomRowCreator", "Creator", pos=(-120, -30)), label("roomRowCode", "Code", pos=(180, 50)),
        label("roomRowStatus", "Status", pos=(180, 10)),
        button("roomRowCopy", "CopyButton", "Copy", [call("roomRow", "CustomRoomItem", "OnCopyCode")], pos=(380, 50), size=(100, 40)),
        button("roomRowJoin", "JoinButton", "Join", [call("roomRow", "CustomRoomItem", "OnJoinRoom")], pos=(380, -20), size=(100, 50)),
        button("roomRowScore", "ScoreButton", "Score", [call("roomRow", "CustomRoomItem", "OnShowScore")], pos=(380, -20), size=(100, 50)),
        button("roomRowDelete", "DeleteButton", "Delete", [call("roomRow", "CustomRoomItem", "OnDeleteRoom")], pos=(260, -20), size=(100, 50)),
    ], active=False)


def listing():
    return popup("roomListing", "RoomListing", [], [
        label("roomListingTitle", "Title", "Custom Rooms", pos=(0, 320)),
        obj("roomTabs", "Tabs", [rect((0, 250), (420, 60)), {"type": "ToggleGroup"}], [
            toggle("roomPublicTab", "PublicTab", "Public", pos=(-110, 0), group="roomTabs", on=True),
            toggle("roomMineTab", "MyRoomsTab", "My Rooms", pos=(110, 0), group="roomTabs"),
        ]),
        obj("roomList", "List", [rect((0, -20), (920, 460)), {"type": "ListView"}]),
        label("roomNone", "NoRoom", "No rooms yet", pos=(0, -20)),
        button("roomCreateOpen", "CreateButton", "Create Room", [call("roomCreate", "CustomRoomCreatePopup", "OpenCreateRoomPopup")], pos=(-250, -320)),
        button("roomJoinOpen", "JoinByCodeButton", "Join by Code", [call("rooms", "CustomRoomManager", "ShowJoinRoom")], pos=(0, -320)),
        button("roomListingClose", "CloseButton", "Close", [call("rooms", "CustomRoomManager", "CloseListingPopup")], pos=(250, -320)),
        room_row(),
    ])


def join_popup():
    return popup("roomJoin", "JoinRoom", [], [
        label("roomJoinTitle", "Title", "Enter Room Code", pos=(0, 120)),
        field("roomJoinCode", "CodeInput", pos=(0, 40), limit=12),
        button("roomJoinGo", "JoinButton", "Join", [call("rooms", "CustomRoomManager", "OnJoinRoomPopupBtn")], pos=(-120, -60)),
        button("roomJoinClose", "CloseButton", "Close", [call("rooms", "CustomRoomManager", "CloseJoinRoom")], pos=(120, -60)),
    ])


def create_popup():
    fields = {"createRoomPopup": anim("roomCreateWindow"), "roomName": "#roomCreateName/TextField",
              "maxPlayerContent": "#roomCreateSizes", "maxPlayerOption": "#roomCreateSizeOption",
              "mapImage": "#roomCreateMap/Image", "mapName": "#roomCreateMapName/Label",
              "nextMapBtn": "#roomCreateNext/Button", "preMapBtn": "#roomCreatePrev/Button",
              "teamDeathMatchToggle": "#roomCreateTdm/Toggle", "publicRoomToggle": "#roomCreatePublic/Toggle",
              "createRoomButtonNormal": "#roomCreateGo/Button", "createRoomButtonNormal_Lbl": "#roomCreateGoText/Label",
              "createRoomButtonWithAds": "#roomCreateAds/Button", "createRoomButtonWithAds_Lbl": "#roomCreateAdsText/Label",
              "createRoomButtonWithAdsTimer_Lbl": "#roomCreateAdsTimer/Label"}
    window = popup("roomCreateWindow", "CreateRoom", [], [
        label("roomCreateTitle", "Title", "Create Room", pos=(0, 320)),
        field("roomCreateName", "NameInput", pos=(0, 240), limit=24),
        obj("roomCreateSizes", "TeamSizes", [rect((0, 160), (600, 60)), {"type": "ToggleGroup"}, HORIZONTAL]),
        obj("roomCreateMap", "Map", [rect((0, 40), (240, 140)), {"type": "Image"}]),
        label("roomCreateMapName", "MapName", pos=(0, -50)),
        button("roomCreatePrev", "PreviousMapButton", "<", [], pos=(-200, 40), size=(60, 60)),
        button("roomCreateNext", "NextMapButton", ">", [], pos=(200, 40), size=(60, 60)),
        toggle("roomCreateTdm", "TeamDeathMatchToggle", "Team Death Match", pos=(-150, -120), on=True),
        toggle("roomCreatePublic", "PublicToggle", "Public", pos=(150, -120), on=True),
        button("roomCreateGo", "CreateButton", "Create", [call("roomCreate", "CustomRoomCreatePopup", "OnCreateRoomNormal")], pos=(-150, -220)),
        obj("roomCreateAds", "CreateByAdsButton", [rect((150, -220), (200, 60)), {"type": "Image"},
                                                   {"type": "Button", "fields": {"onClick": [call("roomCreate", "CustomRoomCreatePopup", "OnCreateRoomByAds")]}}],
            [label("roomCreateAdsText", "Text", size=(200, 30)), label("roomCreateAdsTimer", "Timer", pos=(0, -20), size=(200, 20))]),
        button("roomCreateClose", "CloseButton", "Close", [call("roomCreate", "CustomRoomCreatePopup", "CloseCreateRoomPopup")], pos=(0, -320)),
        obj("roomCreateSizeOption", "SizeOption", [rect((0, 0), (80, 60)), {"type": "Image"}, {"type": "Toggle"}],
            [label("roomCreateSizeText", "Text", "1", size=(80, 60))], active=False),
    ])
    return obj("roomCreate", "RoomCreate", [rect(full=True), {"type": "CustomRoomCreatePopup", "fields": fields}], [window])


def seat(oid, x, y):
    return obj(oid, "Seat", [rect((x, y), (260, 70)), {"type": "CustomRoomPlayerSeat", "fields": {
        "lockObject": "#" + oid + "Lock", "playerObject": "#" + oid + "Player",
        "profileImagePanel": "#" + oid + "Avatar/ProfileImagePanel", "playerNameLbl": "#" + oid + "Name/Label",
        "removeBtn": "#" + oid + "Remove/Button"}}], [
        label(oid + "Lock", "Lock", "Locked", size=(260, 70)),
        obj(oid + "Player", "Player", [rect((0, 0), (260, 70))], [
            profile(oid + "Avatar"), label(oid + "Name", "Name", pos=(40, 0), size=(160, 40)),
            button(oid + "Remove", "RemoveButton", "X", [call(oid, "CustomRoomPlayerSeat", "OnRemoveBtn")], pos=(110, 0), size=(40, 40)),
        ], active=False),
    ])


def lobby_popup():
    groups = {}
    children = [label("lobbyName", "RoomName", pos=(-300, 320)), label("lobbyCode", "RoomCode", pos=(0, 320)),
                label("lobbyMode", "Mode", pos=(300, 320)), label("lobbyType", "Type", pos=(-300, 270)),
                label("lobbyMap", "Map", pos=(0, 270))]
    for key, team, x, seats in (("team1", 0, -350, 5), ("team2", 1, 0, 5), ("spectator", -1, 350, 2)):
        title = {"team1": "Team 1", "team2": "Team 2", "spectator": "Spectators"}[key]
        ids = [f"lobby{key}Seat{i}" for i in range(seats)]
        groups[key] = ids
        children.append(obj(f"lobby{key}", title.replace(" ", ""), [rect((x, 0), (300, 460))], [
            label(f"lobby{key}Title", "Title", title, pos=(0, 210)),
            label(f"lobby{key}Count", "Count", pos=(0, 170)),
            button(f"lobby{key}Join", "JoinButton", "Join", [call("lobby", "CustomRoomLobbyPopup", "OnSwitchTeam", team)], pos=(0, -210), size=(160, 50)),
        ] + [seat(ids[i], 0, 110 - 75 * i) for i in range(seats)]))
    children += [
        button("lobbyStart", "StartButton", "Start", [call("lobby", "CustomRoomLobbyPopup", "OnStartBtn")], pos=(-300, -320)),
        button("lobbyInvite", "InviteButton", "Invite", [call("lobby", "CustomRoomLobbyPopup", "OpenGlobalChatPopupWithBroadcast")], pos=(-80, -320)),
        button("lobbyCopy", "CopyButton", "Copy Code", [call("lobby", "CustomRoomLobbyPopup", "OnCopyBtn")], pos=(140, -320)),
        button("lobbyBack", "BackButton", "Back", [call("lobby", "CustomRoomLobbyPopup", "OnBackBtn")], pos=(360, -320)),
    ]
    fields = {"popup": anim("lobbyWindow"), "roomNameLbl": "#lobbyName/Label", "roomCodeLbl": "#lobbyCode/Label",
              "roomGameModeLbl": "#lobbyMode/Label", "roomTypeLbl": "#lobbyType/Label", "roomMapNameLbl": "#lobbyMap/Label",
              "startBtn": "#lobbyStart/Button", "btnSendRequriment": "#lobbyInvite/Button"}
    for key in ("team1", "team2", "spectator"):
        fields[key + "CountLbl"] = f"#lobby{key}Count/Label"
        fields[key + "JoinBtn"] = f"#lobby{key}Join/Button"
        fields[key + "Seats"] = ["#" + i + "/CustomRoomPlayerSeat" for i in groups[key]]
    return obj("lobby", "RoomLobby", [rect(full=True), {"type": "CustomRoomLobbyPopup", "fields": fields}],
               [popup("lobbyWindow", "LobbyWindow", [], children)])


def score_row(oid):
    return obj(oid, "ScoreRow", [rect((0, 0), (400, 60)), {"type": "ScoreBoardItem", "fields": {
        "profileImage": "#" + oid + "Avatar/ProfileImagePanel", "playerName": "#" + oid + "Name/Label",
        "killCount": "#" + oid + "Kills/Label", "deathCount": "#" + oid + "Deaths/Label",
        "mineralCount": "#" + oid + "Minerals/Label", "mvpObject": "#" + oid + "Mvp", "mineralObject": "#" + oid + "Minerals"}}], [
        profile(oid + "Avatar"), label(oid + "Name", "Name", pos=(-60, 0), size=(160, 40)),
        label(oid + "Kills", "Kills", pos=(60, 0), size=(60, 40)), label(oid + "Deaths", "Deaths", pos=(120, 0), size=(60, 40)),
        label(oid + "Minerals", "Minerals", pos=(180, 0), size=(60, 40)), label(oid + "Mvp", "Mvp", "MVP", pos=(-180, 0), size=(60, 40)),
    ], active=False)


def board_popup():
    fields = {"popup": anim("boardWindow"), "roomStatusLbl": "#boardStatus/Label", "roomNameLbl": "#boardName/Label",
              "roomCodeLbl": "#boardCode/Label", "creatorNameLbl": "#boardCreator/Label", "mapNameLbl": "#boardMap/Label",
              "gameModeLbl": "#boardMode/Label", "team1ScoreLbl": "#boardScore1/Label", "team2ScoreLbl": "#boardScore2/Label",
              "team1Content": "#boardRows1", "team2Content": "#boardRows2", "team1ItemPrefab": "#boardRow",
              "team2ItemPrefab": "#boardRow", "team1WinObject": "#boardWin1", "team2WinObject": "#boardWin2",
              "mineralHuntOnlyObjects": ["#boardMineralHeader"]}
    window = popup("boardWindow", "BoardWindow", [], [
        label("boardStatus", "Status", pos=(0, 330)), label("boardName", "RoomName", pos=(-300, 280)),
        label("boardCode", "RoomCode", pos=(0, 280)), label("boardCreator", "Creator", pos=(300, 280)),
        label("boardMap", "Map", pos=(-300, 230)), label("boardMode", "Mode", pos=(300, 230)),
        label("boardMineralHeader", "MineralsHeader", "Minerals", pos=(0, 230)),
        label("boardScore1", "Team1Score", pos=(-250, 170)), label("boardScore2", "Team2Score", pos=(250, 170)),
        label("boardWin1", "Team1Winner", "Winner", pos=(-250, 130)), label("boardWin2", "Team2Winner", "Winner", pos=(250, 130)),
        obj("boardRows1", "Team1Rows", [rect((-250, -80), (420, 380)), VERTICAL]),
        obj("boardRows2", "Team2Rows", [rect((250, -80), (420, 380)), VERTICAL]),
        button("boardBack", "BackButton", "Back", [call("board", "CustomRoomScoreboardPopup", "OnBackBtn")], pos=(0, -330)),
        score_row("boardRow"),
    ])
    return obj("board", "RoomBoard", [rect(full=True), {"type": "CustomRoomScoreboardPopup", "fields": fields}], [window])


def rooms():
    fields = {"listingPopup": anim("roomListing"), "JoinRoomPopup": anim("roomJoin"), "LP_scroll": "#roomList/ListView",
              "roomItemTemplate": "#roomRow", "noRoomText": "#roomNone/Label", "LP_roomCode_popup": "#roomJoinCode/TextField",
              "publicRoomToggle": "#roomPublicTab/Toggle", "myRoomToggle": "#roomMineTab/Toggle",
              "customRoomCreatePopup": "#roomCreate/CustomRoomCreatePopup", "customRoomLobbyPopup": "#lobby/CustomRoomLobbyPopup",
              "customRoomScoreboardPopup": "#board/CustomRoomScoreboardPopup"}
    opener = button("roomOpen", "CustomRoomsButton", "Custom Rooms", [call("rooms", "CustomRoomManager", "OpenListingPopup")], pos=(560, -220), size=(200, 60))
    return obj("rooms", "CustomRooms", [rect(full=True), {"type": "CustomRoomManager", "fields": fields}],
               [opener, listing(), join_popup(), create_popup(), lobby_popup(), board_popup()])


def main():
    root = obj("social", "SocialScreens", [rect(full=True), {"type": "Canvas", "fields": {"overrideSorting": True, "sortingOrder": 100}},
                                           {"type": "HitTester"}], [friends(), rooms(), chat()])
    with open(os.path.join(HERE, "SocialScreens.template.json"), "w", encoding="utf-8") as out:
        out.write(json.dumps({"format": "template/1", "root": root}, indent=1) + "\n")


if __name__ == "__main__":
    main()
