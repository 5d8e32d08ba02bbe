// cJSON-style tree of the platform utility library with caller records
// attached to items; the REST node of the service configuration is built on it.
#pragma once

#include <stddef.h>

#include "platform/common_json.h"

CommonJson *Common_cJSON_CreateObject(void);
CommonJson *Common_cJSON_CreateArray(void);
CommonJson *Common_cJSON_CreateString(const char *text);
CommonJson *Common_cJSON_CreateNumber(double number);
// Adopts `item`; 0 or -1.
int Common_cJSON_AddItemToObject(CommonJson *object, const char *name, CommonJson *item);
int Common_cJSON_AddItemToArray(CommonJson *array, CommonJson *item);
// Case-insensitive member lookup.
CommonJson *Common_cJSON_GetObjectItem(const CommonJson *object, const char *name);
int Common_cJSON_GetArraySize(const CommonJson *array);
CommonJson *Common_cJSON_GetArrayItem(const CommonJson *array, int index);
// Deletes the tree and forgets the records attached to its items (the records
// themselves stay the caller's).
void Common_cJSON_Delete(CommonJson *item);

// Attaches a caller record of `size` bytes to `item` (kept by reference);
// null data detaches it.
int Common_cJSON_SetItemExtData(CommonJson *item, void *data, size_t size);
// The attached record and its size, or null.
void *Common_cJSON_GetItemExtData(const CommonJson *item, size_t *size);
