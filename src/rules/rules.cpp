// The rule list: one heap node per rule, the one inserted last first.
#include "rules/rules.h"

#include "platform/membudget.h"

Transition current = {};
Transition *rule_list = nullptr;
long rule_count = 0;

int rule_list_init(void) {
    rule_list = nullptr;
    return 1;
}

int rule_insert(Transition t) {
    if (mem_fail_rule_at > 0 && --mem_fail_rule_at == 0) {
        mem_fail_rule_at = mem_fail_persist; // 1: the next one fails as well
        return 0;
    }
    Transition *node = (Transition *)mem_alloc(sizeof(Transition));
    if (!node) return 0;
    node->state = t.state;
    node->symbol = t.symbol;
    node->next_state = t.next_state;
    node->write_symbol = t.write_symbol;
    node->move = t.move;
    node->prev = nullptr;
    node->next = rule_list;
    if (rule_list) rule_list->prev = node;
    rule_list = node;
    rule_count++;
    return 1;
}

void rule_list_free(void) {
    Transition *node = rule_list;
    while (node) {
        Transition *next = node->next;
        mem_free(node, sizeof(Transition));
        node = next;
    }
    rule_list = nullptr;
    rule_count++; // an index built before must not pass for this list's
}

const Transition *rule_find(int32_t state, char symbol) {
    for (const Transition *r = rule_list; r; r = r->next)
        if (r->symbol == symbol && r->state == state) return r;
    return nullptr;
}

Transition rule_lookup(Transition t) {
    const Transition *r = rule_find(t.state, t.symbol);
    if (!r) {
        t.state = STATE_EMPTY_SET;
        return t;
    }
    t.state = r->next_state;
    t.write_symbol = r->write_symbol;
    t.move = r->move;
    return t;
}
