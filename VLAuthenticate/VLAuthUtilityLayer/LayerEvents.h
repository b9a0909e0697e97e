// How the layer's parts raise the events of _IVLAuthLayerAgentEvents: through the agent
// object that the data center records while the layer is started. With no agent recorded
// nothing is raised. Events are raised on the calling thread and never under the data
// center's lock, so a sink may call back into the layer from any thread.
#pragma once

#include "VLAuthUtilityLayer_i.h"

namespace vlau {

enum class LayerEvent : int {
    Service = 1, // OnServiceEvent
    Message = 2, // OnServiceMessage
    Result = 3,  // OnRequestResult
};

// Implemented by the agent object: fires one event to every connected sink; the first
// failure a sink answered, else S_OK.
class ILayerEventSource {
public:
    virtual HRESULT FireLayerEvent(LayerEvent event, LONG nType, VARIANT* pWParam, VARIANT* pLParam) = 0;

protected:
    ~ILayerEventSource() = default;
};

// Fires through the recorded agent; false when none is recorded (nothing fired).
bool FireLayer(LayerEvent event, LONG nType, VARIANT* pWParam, VARIANT* pLParam);

// OnServiceEvent(MWorkState, VT_I4 value, null).
bool FireWorkState(LONG value);

// OnServiceEvent(type, pWParam, detail {action, code} by reference).
bool FireProcessEvent(tagEVLALayerEventType type, VARIANT* pWParam, tagEALayerAction action, USHORT code);

// OnRequestResult(action, {action, code, cookie} by reference, the record by reference or null).
bool FireRequestResult(tagEALayerAction action, USHORT code, UINT cookie, const void* record);

// OnServiceMessage(type, null, the record by reference). False also when a sink answered a
// failure: a push that a listener could not keep is then not acknowledged, so the server
// sends it again.
bool FireServiceMessage(tagEVLALayerMessageType type, const void* record);

} // namespace vlau
