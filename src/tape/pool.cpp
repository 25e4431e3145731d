// The node pool: 1 MiB blocks of StackNodes, freed when the last node is back.
#include "tape/stack.h"

NodePool node_pool = {nullptr, nullptr, nullptr, nullptr, 0};

// One block is 1 MiB: a link to the next block, then the nodes.
static const size_t POOL_BLOCK_BYTES = 1u << 20;
static const size_t POOL_BLOCK_NODES = POOL_BLOCK_BYTES / sizeof(StackNode) - 1;

struct NodeBlock {
    NodeBlock *next;
    StackNode nodes[POOL_BLOCK_NODES];
};

// The budget is looked at again after this many blocks (64 MiB of nodes).
static const long POOL_RECHECK_BLOCKS = 64;

StackNode *node_take_slow(void) {
    static long blocks_since_check = 0;
    if (++blocks_since_check >= POOL_RECHECK_BLOCKS) {
        blocks_since_check = 0;
        mem_budget_recheck();
    }
    NodeBlock *b = (NodeBlock *)mem_alloc(sizeof(NodeBlock));
    if (!b) return nullptr;
    b->next = (NodeBlock *)node_pool.blocks;
    node_pool.blocks = b;
    node_pool.next_fresh = b->nodes + 1;
    node_pool.end_fresh = b->nodes + POOL_BLOCK_NODES;
    node_pool.live++;
    return b->nodes;
}

void node_pool_release(void) {
    if (node_pool.live != 0) return;
    NodeBlock *b = (NodeBlock *)node_pool.blocks;
    while (b) {
        NodeBlock *next = b->next;
        mem_free(b, sizeof(NodeBlock));
        b = next;
    }
    node_pool = NodePool{nullptr, nullptr, nullptr, nullptr, 0};
}
