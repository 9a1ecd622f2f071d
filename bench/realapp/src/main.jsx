// A small app over real packages: routing, Material UI with emotion styles, dates, lodash,
// an HTTP client and schema validation. Bundled by the plug-in tests and the build benchmark.
import React, { useMemo, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { BrowserRouter, Link, Route, Routes, useParams } from 'react-router-dom';
import { ThemeProvider, createTheme } from '@mui/material/styles';
import { Button, Card, CardContent, CssBaseline, Dialog, TextField, Typography } from '@mui/material';
import styled from '@emotion/styled';
import { css } from '@emotion/react';
import { format, formatDistance } from 'date-fns';
import { debounce, groupBy, sortBy } from 'lodash-es';
import axios from 'axios';
import { z } from 'zod';
import { TaskList } from './tasks.jsx';

const Task = z.object({ id: z.number(), title: z.string().min(1), due: z.coerce.date() });
const client = axios.create({ baseURL: '/api' });

const Header = styled.header`
  padding: 8px;
  border-bottom: 1px solid #ddd;
`;

function Home({ tasks }) {
  const [query, setQuery] = useState('');
  const search = useMemo(() => debounce(setQuery, 200), []);
  const groups = groupBy(sortBy(tasks, 'due'), (t) => format(t.due, 'yyyy-MM'));
  return (
    <Card>
      <CardContent>
        <TextField label="Search" onChange={(e) => search(e.target.value)} />
        <TaskList groups={groups} query={query} />
      </CardContent>
    </Card>
  );
}

function Detail({ tasks }) {
  const { id } = useParams();
  const task = tasks.find((t) => String(t.id) === id);
  if (!task) return <Typography>Not found</Typography>;
  return (
    <Dialog open>
      <Typography css={css({ fontWeight: 600 })}>{task.title}</Typography>
      <Typography>{formatDistance(task.due, new Date())}</Typography>
      <Button component={Link} to="/">Back</Button>
    </Dialog>
  );
}

export async function start(element) {
  const { data } = await client.get('/tasks');
  const tasks = z.array(Task).parse(data);
  createRoot(element).render(
    <ThemeProvider theme={createTheme()}>
      <CssBaseline />
      <BrowserRouter>
        <Header>Tasks</Header>
        <Routes>
          <Route path="/" element={<Home tasks={tasks} />} />
          <Route path="/task/:id" element={<Detail tasks={tasks} />} />
        </Routes>
      </BrowserRouter>
    </ThemeProvider>,
  );
}
