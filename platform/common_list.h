// Doubly linked list of caller records (platform utility library). The list
// adopts every record handed to it and releases it with the free callback
// given at Init (a null callback leaves the records to the caller).
// Not thread-safe: the owner guards it.
#pragma once

struct CommonDList;

typedef void (*CommonDListFreeFn)(void *record);
// 0 means the record matches the key.
typedef int (*CommonDListCmpFn)(const void *record, const void *key);

int Common_DList_Init(CommonDList **list, CommonDListFreeFn freeFn);
// Adopts `record` (no copy). -1 for a null list or record.
int Common_DList_InsertTail(CommonDList *list, void *record);
// First matching record, or null.
void *Common_DList_Search(CommonDList *list, CommonDListCmpFn cmp, const void *key);
// Removes and frees the first match; 0 when one was removed, -1 otherwise.
int Common_DList_Delete(CommonDList *list, CommonDListCmpFn cmp, const void *key);
// Removes and frees every match; returns how many.
int Common_DList_DeleteMulti(CommonDList *list, CommonDListCmpFn cmp, const void *key);
// Unlinks the first match without freeing it and hands it to the caller.
void *Common_DList_Detach(CommonDList *list, CommonDListCmpFn cmp, const void *key);
int Common_DList_GetCount(const CommonDList *list);
void *Common_DList_GetFirst(const CommonDList *list);
void *Common_DList_GetNode(const CommonDList *list, int index);
int Common_DList_DeleteAll(CommonDList *list);
// Frees every record and the list; sets *list to null.
int Common_DList_Uninit(CommonDList **list);
