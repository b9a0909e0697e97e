// What an answer takes from its request, and the answers the protocol makes up itself.
#pragma once

#include "APDecoderAgent.h"
#include "AuthRequest.h"

namespace vlap {

// Fills the fields of an answer that its request carried and the server does not repeat
// (organisation ids, the phone, out phone or user detail sent, the message id, the area
// code). The copies belong to the answer and are freed with its body.
void CopyRequestFields(tagAuthAnswer& answer, const tagAuthRequest& request);

// The command a made-up answer to a request carries: a request's answer number, except the
// group message, which keeps its request number; an acknowledgement keeps its own number;
// the new-task acknowledgement becomes 0, which fires nothing.
uint32_t MadeUpAnswerCommand(uint32_t requestCommand);

} // namespace vlap
