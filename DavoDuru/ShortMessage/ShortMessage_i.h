// The short messages' library as the rest of the program reaches it.
#pragma once

#include "GroupSend.h"
#include "SMessageConversations.h"
#include "SMessageHtml.h"
#include "SMessageList.h"
#include "SMessageSend.h"
#include "SMessageText.h"
#include "SerMsgController.h"

namespace shell {

// Registers the short messages' services: the shell service, and the
// service layer's short-message host (controller start, group-row writes, the store of
// received messages before their acknowledgement).
void RegisterShortMessages();

} // namespace shell
