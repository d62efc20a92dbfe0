/*
 * Setting a description also takes over its name; null leaves the earlier name.
 */
#include "store/GMFetchRequest.h"

#include "store/GMEntityDescription.h"

void GMFetchRequest::setEntity(const GMEntityDescription *entity)
{
    m_entity = entity;
    if (entity)
        m_entityName = entity->name();
}
