#pragma once
// The channel between the web-process extension and the app: the page's messages travel as one
// user message each, with the sender's truth (main frame or not, the frame's address) beside the
// body, because WebKitGTK's own script messages do not say which frame sent them.

namespace quovan::gtk::webext {

// The user message's name. Its parameters: (s name, b isMainFrame, s frameUri, s bodyJson).
inline constexpr const char* kScriptMessage = "quovan-script-message";
inline constexpr const char* kScriptMessageFormat = "(sbss)";

// A link's activation in any frame, told while the click is dispatched and so before WebKit asks
// about the navigation it starts (both travel on the same connection), since WebKitGTK's
// navigation action says neither which frame navigates nor whether the link asks to be
// downloaded. The frame is the one the link's target names, resolved where the link was activated.
// Parameters: (s url, b targetIsMainFrame, b download).
inline constexpr const char* kLinkNote = "quovan-link";
inline constexpr const char* kLinkNoteFormat = "(sbb)";

// A script for the main frame's page world, sent by the app and answered with its result when that
// is a string (else nothing). The app's own evaluate-JavaScript call would start JavaScriptCore in
// the app's process to hand it the result, a few MiB kept all day for a number read every 5 s.
// Parameters: (s script); the reply's: (ms result).
inline constexpr const char* kEvaluate = "quovan-evaluate";
inline constexpr const char* kEvaluateFormat = "(s)";
inline constexpr const char* kEvaluateReplyFormat = "(ms)";

// The extension's folder beside the desktop module, and the extension's file in it. A folder of
// its own, because WebKit loads every module in the folder it is given.
inline constexpr const char* kFolder = "quovan-hub-webext";
inline constexpr const char* kFile = "quovan-hub-webext.so";

}  // namespace quovan::gtk::webext
