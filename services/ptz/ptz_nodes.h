// The camera's one PTZ node and configuration ("ptz0") and its preset tours
// (none): GetNodes, GetNode, GetConfigurations, GetConfiguration,
// GetConfigurationOptions, GetPresetTours, GetPresetTour. Fixed answers;
// called by the handler table.
#pragma once

#include <string>

struct XmlDetail;

int OnvifAction_GetNodes(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GetNode(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GetConfigurations(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GetConfiguration(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GetConfigurationOptions(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GetPresetTours(std::string *reply, XmlDetail *detail, const char *body);
int OnvifAction_GetPresetTour(std::string *reply, XmlDetail *detail, const char *body);
