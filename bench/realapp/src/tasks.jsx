import React from 'react';
import { List, ListItem, ListItemText, ListSubheader } from '@mui/material';
import { Link } from 'react-router-dom';
import { isPast } from 'date-fns';

export function TaskList({ groups, query }) {
  return (
    <List>
      {Object.entries(groups).map(([month, tasks]) => (
        <li key={month}>
          <ListSubheader>{month}</ListSubheader>
          {tasks
            .filter((t) => t.title.includes(query))
            .map((t) => (
              <ListItem key={t.id} component={Link} to={`/task/${t.id}`}>
                <ListItemText primary={t.title} secondary={isPast(t.due) ? 'overdue' : ''} />
              </ListItem>
            ))}
        </li>
      ))}
    </List>
  );
}
